// Defines window.tidemark.invoke(name, args): a promise that resolves with
// the command's parsed JSON reply or rejects with its refusal sentence; and
// window.tidemarkLook(dark), through which the window hands over the
// desktop's scheme.
(() => {
  'use strict';
  const pending = new Map();
  const waiting = [];
  let bridge = null;
  let nextId = 1;

  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.tidemark;
    const unreadable = 'The program sent a reply that could not be read.';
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
        call.reject(unreadable);
      }
    });
    // A large reply is read as the program wrote it, from the page's own
    // origin, rather than through the channel's message.
    bridge.shelved.connect((id, shelf) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const request = new XMLHttpRequest();
      request.open('GET', `tidemark://app/reply/${shelf}`);
      request.onload = () => {
        try {
          if (request.status !== 200) throw new Error(String(request.status));
          call.resolve(JSON.parse(request.responseText));
        } catch (e) {
          call.reject(unreadable);
        }
      };
      request.onerror = () => call.reject(unreadable);
      request.send();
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

  // The page's stylesheet states its dark set under
  // "(prefers-color-scheme: dark)", which the web engine here answers with
  // light whatever the desktop says. While the desktop prefers dark, those
  // rules (and any under the light one) are made to hold as a dark
  // preference would have them, in place: the page keeps everything it
  // shows. Otherwise they stand as written, so that the engine's own answer
  // (or a DevTools emulation of the scheme) rules. Run again once a
  // stylesheet has loaded.
  let dark = false;
  const stated = new WeakMap();
  const applyLook = () => {
    for (const sheet of document.styleSheets) {
      let rules;
      try {
        rules = sheet.cssRules;
      } catch (e) {
        continue;
      }
      for (const rule of rules) {
        if (!(rule instanceof CSSMediaRule)) continue;
        const text = stated.get(rule) ?? rule.media.mediaText;
        const scheme = /^\(prefers-color-scheme:\s*(dark|light)\)$/.exec(text);
        if (!scheme) continue;
        stated.set(rule, text);
        const wanted = dark ? (scheme[1] === 'dark' ? 'all' : 'not all') : text;
        if (rule.media.mediaText !== wanted) rule.media.mediaText = wanted;
      }
    }
    const root = document.documentElement;
    if (root && dark) root.style.colorScheme = 'dark';
    else if (root) root.style.removeProperty('color-scheme');
  };
  document.addEventListener(
    'load',
    (event) => {
      if (event.target instanceof HTMLLinkElement) applyLook();
    },
    true,
  );
  document.addEventListener('DOMContentLoaded', applyLook);

  Object.defineProperty(window, 'tidemarkLook', {
    value: (wanted) => {
      dark = Boolean(wanted);
      applyLook();
    },
  });

  Object.defineProperty(window, 'tidemark', {
    value: Object.freeze({ invoke }),
    enumerable: true,
  });
})();
