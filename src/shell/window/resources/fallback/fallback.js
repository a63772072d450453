// The page's own build is missing: show the status through the bridge.
// A file of its own, as the page's content policy refuses inline scripts.
const out = document.getElementById('status');
window.tidemark.invoke('get_status', {}).then(
  (reply) => { out.textContent = JSON.stringify(reply, null, 2); },
  (refusal) => { out.textContent = String(refusal); });
