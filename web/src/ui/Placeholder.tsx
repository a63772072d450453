/** Stands in for a section that is not in this build of the page yet. */
export function Placeholder({ title }: { title: string }) {
  return (
    <section className="card placeholder" aria-label={title}>
      <h2>{title}</h2>
      <p className="muted">This section is on its way.</p>
    </section>
  );
}
