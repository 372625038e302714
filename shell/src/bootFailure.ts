import { errorText } from "./bridge/transport";

/** Replaces the page with the failure block; the error is shown as plain text. */
export function showBootFailure(error: unknown): void {
  console.error("[Tarnix Browser] bootstrap failed", error);
  const block = document.createElement("div");
  block.style.padding = "24px";
  block.style.fontFamily = "system-ui, sans-serif";
  block.style.color = "#f87171";
  const heading = document.createElement("h2");
  heading.textContent = "Tarnix Browser failed to start";
  const detail = document.createElement("pre");
  detail.textContent = errorText(error);
  block.append(heading, detail);
  document.body.replaceChildren(block);
}
