// One event stream for all the console's tabs of a browser: a shared worker holds it and
// passes each event to every tab, since a browser opens at most six connections to a host.
const ports = new Set();
let source = null;
let status = { type: "status", state: "connecting" };

function send(message) {
  if (message.type === "status") status = message;
  for (const port of ports) port.postMessage(message);
}

function open() {
  source = new EventSource("/api/stream");
  source.onopen = () => send({ type: "status", state: "open" });
  source.onerror = () => send({ type: "status", state: source.readyState === EventSource.CLOSED ? "closed" : "connecting" });
  source.addEventListener("frame", (event) => {
    try {
      send({ type: "frame", entry: JSON.parse(event.data) });
    } catch {
      // an event that is not JSON is no frame
    }
  });
}

self.onconnect = (event) => {
  const port = event.ports[0];
  ports.add(port);
  port.onmessage = (message) => {
    if (message.data === "close") ports.delete(port);
  };
  port.start();
  port.postMessage(status);
  if (!source) open();
};
