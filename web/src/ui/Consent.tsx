export function ConsentScreen({ onStart, onNotNow }: { onStart: () => void; onNotNow: () => void }) {
  return (
    <section className="card gate-card consent-card" aria-labelledby="consent-title">
      <h1 id="consent-title">Before Tidemark starts</h1>
      <p className="lead">Tidemark helps you put your day against your clients without keeping a timesheet by hand.</p>
      <div className="consent-columns">
        <div>
          <h2>What it notes, on this computer</h2>
          <ul>
            <li>Which program you are using (for example Excel or Chrome)</li>
            <li>
              The title of the window and, if the program shows one, the folder you are in or the address of the website in front of you. Anything
              after a ? or # in a web address is dropped, so search words and sign-in links are never kept.
            </li>
            <li>The time you spend, and when you are away from the keyboard</li>
          </ul>
          <h2>What it never does</h2>
          <ul>
            <li>Pictures of your screen</li>
            <li>What you type, or where your mouse goes</li>
            <li>What is inside your files, emails, messages or web pages</li>
            <li>Anything from a private or incognito window: only that you were busy is noted</li>
          </ul>
        </div>
        <div>
          <h2>Who sees it</h2>
          <p>That detail stays on your computer. It is deleted from this computer after 30 days, and you can delete it sooner at any time.</p>
          <p>
            Once you connect Tidemark to your business, two things reach it. Through the day, it can see which client you are on right now (just the
            client's name and when you started on it, never the program, window or file) and whether you have paused. At the end of the day, it receives
            the time you look over and confirm: for each session, the client, when it started and finished, and any note or kind of work you add. Your
            business can only see what you are shown on the Business tab, and you can turn the live part off there.
          </p>
          <h2>You are in charge</h2>
          <p>
            The Tidemark clock is always showing in your taskbar. Pause it with one click, for ten minutes, an hour or until tomorrow, and quit it
            whenever you like. Pause it for anything personal.
          </p>
        </div>
      </div>
      <div className="row">
        <button className="btn primary" onClick={onStart}>
          Start
        </button>
        <button className="btn" onClick={onNotNow}>
          Not now
        </button>
      </div>
    </section>
  );
}

export function OffCard({ onReadAgain }: { onReadAgain: () => void }) {
  return (
    <section className="card gate-card" aria-labelledby="off-title">
      <h1 id="off-title">Tidemark is off</h1>
      <p>Nothing is being noted. Open Tidemark from the taskbar whenever you want to start.</p>
      <div className="row">
        <button className="btn primary" onClick={onReadAgain}>
          Read it again
        </button>
      </div>
    </section>
  );
}
