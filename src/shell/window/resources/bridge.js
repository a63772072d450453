// Defines window.tidemark.invoke(name, args): a promise that resolves with
// the command's parsed JSON reply or rejects with its refusal sentence.
(() => {
  'use strict';
  const pending = new Map();
  const waiting = [];
  let bridge = null;
  let nextId = 1;

  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.tidemark;
    bridge.replied.connect((id, ok, text) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (!ok) {
        call.reject(text);
        return;
      }
      try {
        call.resolve(JSON.parse(text));
      } catch (e) {
        call.reject('The program sent a reply that could not be read.');
      }
    });
    for (const send of waiting.splice(0)) send();
  });

  const invoke = (name, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const send = () => bridge.invoke(id, String(name), JSON.stringify(args ?? {}));
      if (bridge) send();
      else waiting.push(send);
    });

  Object.defineProperty(window, 'tidemark', {
    value: Object.freeze({ invoke }),
    enumerable: true,
  });
})();
