// The console's live frames: `handler` gets {type: "frame", entry} for each new frame (an
// entry of /api/now) and {type: "status", state: "open" | "connecting" | "closed"}. One event
// stream serves all of a browser's tabs: a shared worker's, or where there is none, one tab's
// (the holder of a lock) passed on to the others over a broadcast channel.
export function subscribe(handler) {
  if ("SharedWorker" in window) {
    const worker = new SharedWorker("/js/stream-worker.js", { name: "orvella-stream" });
    worker.port.onmessage = (event) => handler(event.data);
    worker.port.start();
    window.addEventListener("pagehide", () => worker.port.postMessage("close"));
    return;
  }
  const channel = new BroadcastChannel("orvella-stream");
  channel.onmessage = (event) => handler(event.data);
  const lead = () => new Promise(() => {
    const source = new EventSource("/api/stream");
    const pass = (message) => {
      handler(message);
      channel.postMessage(message);
    };
    source.onopen = () => pass({ type: "status", state: "open" });
    source.onerror = () => pass({ type: "status", state: source.readyState === EventSource.CLOSED ? "closed" : "connecting" });
    source.addEventListener("frame", (event) => pass({ type: "frame", entry: JSON.parse(event.data) }));
  });
  if (navigator.locks) navigator.locks.request("orvella-stream", lead);
  else lead();
}

// Shows the stream's state in the page's header.
export function showConnection(state) {
  const box = document.getElementById("connection");
  if (!box) return;
  box.textContent = state === "open" ? "Live" : state === "closed" ? "Not live: reload the page" : "Connecting…";
  box.dataset.state = state;
}
