import { useCallback, useEffect, useRef, useState } from "react";
import { refusalText, type Api } from "../api";
import { formatDuration } from "../format";
import { KIND_MAX, NOTE_MAX } from "../today/fields";
import type { Client, Cond, Rule, RulePreview } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { RulesIcon } from "../ui/Icons";
import { ModalFrame } from "../ui/ModalFrame";
import { Switch } from "../ui/Switch";
import {
  COND_TEXT_MAX,
  DAY_NAMES,
  FIELD_CHOICES,
  MAX_CONDITIONS,
  MAX_EXCEPTIONS,
  NAME_MAX,
  OP_CHOICES,
  editorStateOf,
  isComplete,
  newCondition,
  placeholderFor,
  ruleFromEditor,
  type EditorState,
} from "./ruleLogic";

/** One condition or exception: what to look at, how, and the text. */
function ConditionRow(props: { label: string; cond: Cond; onChange: (c: Cond) => void; onRemove?: () => void }) {
  const { label, cond, onChange } = props;
  return (
    <div className="cond-row" role="group" aria-label={label}>
      <select aria-label={`${label}: what to look at`} value={cond.field} onChange={(e) => onChange({ ...cond, field: e.target.value as Cond["field"] })}>
        {FIELD_CHOICES.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
      <select aria-label={`${label}: how`} value={cond.op} onChange={(e) => onChange({ ...cond, op: e.target.value as Cond["op"] })}>
        {OP_CHOICES.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
      <input
        aria-label={`${label}: text`}
        maxLength={COND_TEXT_MAX}
        placeholder={placeholderFor(cond.field)}
        value={cond.text}
        onChange={(e) => onChange({ ...cond, text: e.target.value })}
      />
      {props.onRemove && (
        <button className="btn icon small-btn" aria-label={`Remove ${label.toLowerCase()}`} onClick={props.onRemove}>
          ×
        </button>
      )}
    </div>
  );
}

/** A list of condition rows labelled "{word}", "{word} 2", ...; rows from `firstRemovable` on can be removed. */
function ConditionList(props: { word: string; conds: Cond[]; firstRemovable: number; onChange: (conds: Cond[]) => void }) {
  const { word, conds, onChange } = props;
  return (
    <>
      {conds.map((c, i) => (
        <ConditionRow
          key={i}
          label={i === 0 ? word : `${word} ${i + 1}`}
          cond={c}
          onChange={(next) => onChange(conds.map((old, j) => (j === i ? next : old)))}
          onRemove={i >= props.firstRemovable ? () => onChange(conds.filter((_, j) => j !== i)) : undefined}
        />
      ))}
    </>
  );
}

function PreviewArea({ preview }: { preview: RulePreview | null }) {
  let body;
  if (!preview) body = <p className="muted">Add some text to see what this rule would have caught.</p>;
  else if (preview.weekSecs === 0) body = <p className="muted">It would not have caught anything in the last 7 days.</p>;
  else
    body = (
      <>
        <p>
          <b>
            Would have caught {formatDuration(preview.todaySecs)} today and {formatDuration(preview.weekSecs)} this week.
          </b>
        </p>
        <ul className="preview-examples small muted">
          {preview.examples.map((x, i) => (
            <li key={i}>{x}</li>
          ))}
        </ul>
      </>
    );
  return (
    <div className="rule-preview" aria-live="polite">
      {body}
    </div>
  );
}

/** The rule editor: conditions, exceptions, client, days, times and extras, with a live preview. */
export function RuleEditor(props: { api: Api; rule: Rule; clients: Client[]; onSaved: (rules: unknown) => void; onCancel: () => void }) {
  const { api, rule, clients } = props;
  const [s, setS] = useState<EditorState>(() => editorStateOf(rule));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [preview, setPreview] = useState<RulePreview | null>(null);
  const requests = useRef(0);
  const update = (patch: Partial<EditorState>) => setS((prev) => ({ ...prev, ...patch }));

  const complete = isComplete(s);
  const outgoing = JSON.stringify(ruleFromEditor(rule, s));
  // The preview is asked for at once. While one is under way, only the rule
  // on screen when it answers is asked for next: a burst of keys costs two
  // requests, and the last key's preview follows it by one answer at most.
  const asking = useRef(false);
  const waiting = useRef<{ n: number; rule: string } | null>(null);
  const askNext = useCallback(() => {
    const next = waiting.current;
    if (asking.current || !next) return;
    waiting.current = null;
    asking.current = true;
    api
      .previewRule(JSON.parse(next.rule) as Rule)
      .then(
        (p) => requests.current === next.n && setPreview(p),
        () => requests.current === next.n && setPreview(null),
      )
      .finally(() => {
        asking.current = false;
        askNext();
      });
  }, [api]);
  useEffect(() => {
    // Every change numbers a new request, so a slow reply to an older rule
    // never overwrites the preview of the rule now on screen.
    const n = ++requests.current;
    if (!complete) {
      waiting.current = null;
      setPreview(null);
      return;
    }
    waiting.current = { n, rule: outgoing };
    askNext();
  }, [askNext, complete, outgoing]);
  useEffect(
    () => () => {
      requests.current++;
      waiting.current = null;
    },
    [],
  );

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      props.onSaved(await api.saveRule(ruleFromEditor(rule, s)));
    } catch (reason) {
      setError(refusalText(reason));
      setSaving(false);
    }
  };

  const title = rule.id === 0 ? "New rule" : "Change rule";
  const client = clients.find((c) => c.id === s.clientId);
  const jobs = client?.projects ?? [];
  return (
    <ModalFrame label={title} onCancel={props.onCancel} wide>
      <h2 className="with-icon">
        <RulesIcon /> {title}
      </h2>
      <p className="muted">A rule only suggests. You still look over and confirm your day.</p>

      <h3 className="section-label">When</h3>
      <div className="stack">
        <ConditionList word="Condition" conds={s.conds} firstRemovable={1} onChange={(conds) => update({ conds })} />
        {s.conds.length < MAX_CONDITIONS && (
          <button className="btn link" onClick={() => update({ conds: [...s.conds, newCondition()] })}>
            + Add a condition
          </button>
        )}
        {s.conds.length > 1 && (
          <label className="field inline">
            Match{" "}
            <select aria-label="Match" value={s.any ? "any" : "all"} onChange={(e) => update({ any: e.target.value === "any" })}>
              <option value="all">all of these</option>
              <option value="any">any of these</option>
            </select>
          </label>
        )}
      </div>

      {s.except.length > 0 && <h3 className="section-label">But not when</h3>}
      <div className="stack">
        <ConditionList word="Exception" conds={s.except} firstRemovable={0} onChange={(except) => update({ except })} />
        {s.except.length < MAX_EXCEPTIONS && (
          <button className="btn link" onClick={() => update({ except: [...s.except, newCondition()] })}>
            + Add an exception
          </button>
        )}
      </div>

      <h3 className="section-label">Put it on</h3>
      <div className="row">
        <select aria-label="Client" value={s.clientId} onChange={(e) => update({ clientId: Number(e.target.value), projectId: null })}>
          {clients.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
        {jobs.length > 0 && (
          <label className="field inline">
            Job
            <select aria-label="Job" value={s.projectId ?? ""} onChange={(e) => update({ projectId: e.target.value || null })}>
              <option value="">No particular job</option>
              {jobs.map((j) => (
                <option key={j.id} value={j.id}>
                  {j.title}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>

      <h3 className="section-label">Only on</h3>
      <div className="row">
        <div className="row day-toggles" role="group" aria-label="Days">
          {DAY_NAMES.map((name, d) => (
            <button
              key={name}
              className="btn pick small-btn"
              aria-pressed={s.days.includes(d)}
              onClick={() => update({ days: s.days.includes(d) ? s.days.filter((x) => x !== d) : [...s.days, d] })}
            >
              {name}
            </button>
          ))}
        </div>
        {s.days.length === 0 && <span className="muted small">Every day</span>}
      </div>
      <div className="row form-gap">
        <Switch checked={s.windowOn} onChange={(windowOn) => update({ windowOn })}>
          Only between certain times
        </Switch>
        {s.windowOn && (
          <>
            <label className="field inline">
              From <input type="time" aria-label="From time" value={s.from} onChange={(e) => update({ from: e.target.value })} />
            </label>
            <label className="field inline">
              To <input type="time" aria-label="To time" value={s.to} onChange={(e) => update({ to: e.target.value })} />
            </label>
          </>
        )}
      </div>

      <button className="btn link form-gap" aria-expanded={s.moreOpen} onClick={() => update({ moreOpen: !s.moreOpen })}>
        {s.moreOpen ? "Hide" : "Also fill in a note and kind of work, or name the rule"}
      </button>
      {s.moreOpen && (
        <div className="stack">
          <label className="field">
            Name this rule (optional)
            <input aria-label="Rule name" maxLength={NAME_MAX} placeholder="For example Acme work" value={s.name} onChange={(e) => update({ name: e.target.value })} />
          </label>
          <label className="field">
            Note
            <input
              aria-label="Rule note"
              maxLength={NOTE_MAX}
              placeholder="Added to the time when you take the suggestion"
              value={s.note}
              onChange={(e) => update({ note: e.target.value })}
            />
          </label>
          <label className="field">
            Kind of work
            <input aria-label="Rule kind of work" maxLength={KIND_MAX} placeholder="For example Meetings" value={s.kind} onChange={(e) => update({ kind: e.target.value })} />
          </label>
        </div>
      )}

      <PreviewArea preview={preview} />
      <ErrorLine text={error} />
      <div className="row modal-buttons">
        <button className="btn primary" disabled={saving} onClick={save}>
          {saving ? "Saving" : rule.id === 0 ? "Add rule" : "Save"}
        </button>
        <button className="btn" onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </ModalFrame>
  );
}
