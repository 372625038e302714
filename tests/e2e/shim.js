// The desktop build's script message handler "tarnix", as the browser tests
// carry it: each message goes over HTTP, native events come back as
// server-sent events into window.__tbEmit. Put first in index.html.
(() => {
  const post = (text) =>
    fetch("/__native/invoke", { method: "POST", headers: { "content-type": "application/json" }, body: text })
      .then((r) => r.text());
  window.webkit = { messageHandlers: { tarnix: { postMessage: post } } };
  const events = new EventSource("/__native/events");
  events.onmessage = (m) => {
    const { event, payload } = JSON.parse(m.data);
    if (typeof window.__tbEmit === "function") window.__tbEmit(event, payload);
  };
})();
