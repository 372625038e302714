// A chat-completions endpoint on 127.0.0.1 over TLS, with a certificate made
// for the run. Each request is answered by the next entry of `answers`:
// {status, body} for a plain answer, or {chunks: [Buffer | string]} streamed
// as they are, one write each.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";

function makeCertificate() {
  const dir = mkdtempSync(join(tmpdir(), "tarnix-chat-"));
  try {
    execFileSync("openssl", [
      "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
      "-keyout", join(dir, "key.pem"), "-out", join(dir, "cert.pem"),
    ], { stdio: "ignore" });
    return { key: readFileSync(join(dir, "key.pem")), cert: readFileSync(join(dir, "cert.pem")) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export async function startChatServer(answers) {
  const requests = [];
  const server = createServer(makeCertificate(), async (req, res) => {
    // The page's fetch is cross-origin: it asks first.
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Access-Control-Allow-Headers", "authorization, content-type");
    if (req.method === "OPTIONS") return res.writeHead(204).end();
    let body = "";
    for await (const part of req) body += part;
    requests.push({ headers: req.headers, body: JSON.parse(body) });
    const answer = answers.shift() ?? { status: 500, body: "" };
    if (!answer.chunks) return res.writeHead(answer.status, { "Content-Type": "text/plain" }).end(answer.body);
    res.writeHead(200, { "Content-Type": "text/event-stream" });
    for (const chunk of answer.chunks) {
      res.write(chunk);
      await new Promise((r) => setTimeout(r, 20));
    }
    res.end();
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    url: `https://127.0.0.1:${server.address().port}/v1/chat/completions`,
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}
