import { Fragment, useCallback, useEffect, useRef, useState } from "react";
import { refusalText, type Api } from "../api";
import { clientColour } from "../colours";
import { formatDuration } from "../format";
import type { ApplyPastResult, Client, Cond, Rule, RulePreview, RuleSuggestion } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { ArrowDownIcon, ArrowUpIcon, PencilIcon, PlusIcon, RulesIcon } from "../ui/Icons";
import { Switch } from "../ui/Switch";
import { RuleEditor } from "./RuleEditor";
import {
  FIELD_WORDS,
  OP_WORDS,
  appliedText,
  blankRule,
  clientName,
  dryRunText,
  filterRules,
  importedText,
  mainOp,
  reachLine,
  ruleLabel,
  ruleTags,
} from "./ruleLogic";

const FIND_FROM = 5;
const PAST_DAYS = 7;

function Condition({ cond }: { cond: Cond }) {
  return (
    <>
      {FIELD_WORDS[cond.field]} {OP_WORDS[cond.op]} <b>{cond.text}</b>
    </>
  );
}

/** "When … and … but not when … or …": the rule's conditions as one sentence. */
function RuleSentence({ rule }: { rule: Rule }) {
  const joiner = rule.any ? "or" : "and";
  return (
    <p className="rule-sentence">
      When <Condition cond={{ field: rule.kind, op: mainOp(rule), text: rule.pattern }} />
      {rule.extra.map((c, i) => (
        <Fragment key={i}>
          {` ${joiner} `}
          <Condition cond={c} />
        </Fragment>
      ))}
      {rule.except.length > 0 && " but not when "}
      {rule.except.map((c, i) => (
        <Fragment key={i}>
          {i > 0 && " or "}
          <Condition cond={c} />
        </Fragment>
      ))}
    </p>
  );
}

function RuleCard(props: {
  rule: Rule;
  clients: Client[];
  preview: RulePreview | undefined;
  canMove: boolean;
  first: boolean;
  last: boolean;
  onEnable: (on: boolean) => void;
  onMove: (up: boolean) => void;
  onChange: () => void;
  onForget: () => void;
}) {
  const { rule, clients } = props;
  const label = ruleLabel(rule);
  const client = clients.find((c) => c.id === rule.clientId);
  const job = client?.projects.find((p) => p.id === rule.projectId);
  return (
    <li className={rule.disabled ? "card rule-card off" : "card rule-card"} aria-label={`Rule: ${label}`}>
      <div className="rule-body">
        {rule.name && <b className="rule-name">{rule.name}</b>}
        <RuleSentence rule={rule} />
        <div className="row rule-target">
          <span aria-hidden="true">→</span>
          <span className="chip client-chip" style={clientColour(rule.clientId, client ? client.nonBillable !== null : false)}>
            {clientName(clients, rule.clientId)}
            {job ? `, ${job.title}` : ""}
          </span>
          {ruleTags(rule).map((t) => (
            <span key={t} className="chip tag">
              {t}
            </span>
          ))}
          {rule.note && (
            <span className="chip tag" title={rule.note}>
              ✎ note
            </span>
          )}
        </div>
        <p className="small muted reach">{reachLine(rule, props.preview)}</p>
      </div>
      <div className="row rule-actions">
        <Switch title={rule.disabled ? "Switch on" : "Switch off"} label={`Use ${label}`} checked={!rule.disabled} onChange={props.onEnable} />
        {props.canMove && (
          <>
            <button className="btn icon" aria-label={`Move ${label} up`} disabled={props.first} onClick={() => props.onMove(true)}>
              <ArrowUpIcon />
            </button>
            <button className="btn icon" aria-label={`Move ${label} down`} disabled={props.last} onClick={() => props.onMove(false)}>
              <ArrowDownIcon />
            </button>
          </>
        )}
        <button className="btn icon" aria-label={`Change ${label}`} onClick={props.onChange}>
          <PencilIcon />
        </button>
        <button className="btn ghost small-btn" aria-label={`Forget ${label}`} onClick={props.onForget}>
          Forget
        </button>
      </div>
    </li>
  );
}

function Suggestions(props: { list: RuleSuggestion[]; onAdd: (s: RuleSuggestion) => void; onClose: () => void }) {
  return (
    <section className="card rule-panel" role="group" aria-label="Rules from your last two weeks">
      <div className="row spread">
        <h3>From your last two weeks</h3>
        <button className="btn ghost small-btn" onClick={props.onClose}>
          Close
        </button>
      </div>
      <p className="muted">Words and websites you almost always put on the same client.</p>
      {props.list.length === 0 ? (
        <p className="muted">Nothing stands out yet. After a week or two of putting time on clients, patterns show up here.</p>
      ) : (
        <ul className="summary">
          {props.list.map((s) => (
            <li key={`${s.kind} ${s.pattern}`}>
              <span className="grow">
                {s.kind === "location" ? "Website or folder" : "Window title"} contains <b>{s.pattern}</b> → {s.clientName}
                <br />
                <span className="small muted">
                  {formatDuration(s.secs)} over {s.days} days
                  {s.unassignedSecs > 0 ? `, would take ${formatDuration(s.unassignedSecs)} more` : ""}
                </span>
              </span>
              <button className="btn small-btn" aria-label={`Add rule ${s.pattern}`} onClick={() => props.onAdd(s)}>
                Add rule
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

type BoxMode = "export" | "import";

function SharingBox(props: { api: Api; mode: BoxMode; text: string; setText: (t: string) => void; status: string | null; setStatus: (s: string | null) => void; onImport: () => void; onClose: () => void }) {
  const { mode, text } = props;
  const copy = () => {
    if (!navigator.clipboard) return;
    navigator.clipboard.writeText(text).then(
      () => props.setStatus("Copied."),
      () => props.setStatus("Could not copy: select the text and copy it."),
    );
  };
  return (
    <section className="card rule-panel" aria-label={mode === "export" ? "Export rules" : "Import rules"}>
      <textarea
        rows={8}
        aria-label={mode === "export" ? "Exported rules" : "Rules to import"}
        readOnly={mode === "export"}
        placeholder={mode === "import" ? "Paste exported rules here" : undefined}
        value={text}
        onChange={(e) => props.setText(e.target.value)}
        className="wide-field"
      />
      <div className="row modal-buttons">
        {mode === "export" ? (
          <button className="btn" onClick={copy}>
            Copy
          </button>
        ) : (
          <button className="btn primary" disabled={text.trim() === ""} onClick={props.onImport}>
            Add these rules
          </button>
        )}
        <button className="btn" onClick={props.onClose}>
          Close
        </button>
        {props.status && (
          <span className="small" role="status">
            {props.status}
          </span>
        )}
      </div>
      <p className="small muted">Clients go by name, so the rules fit any PC that has the same clients. Counts and order stay on this PC.</p>
    </section>
  );
}

/** The Rules tab: the rules that suggest clients, their reach, and their editing, learning and sharing. */
export function RulesScreen({ api }: { api: Api }) {
  const [rules, setRules] = useState<Rule[] | null>(null);
  const [clients, setClients] = useState<Client[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Rule | null>(null);
  const [find, setFind] = useState("");
  const [previews, setPreviews] = useState<Map<number, RulePreview>>(new Map());
  const [box, setBox] = useState<BoxMode | null>(null);
  const [boxText, setBoxText] = useState("");
  const [boxStatus, setBoxStatus] = useState<string | null>(null);
  const [dryRun, setDryRun] = useState<ApplyPastResult | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<RuleSuggestion[] | null>(null);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const refused = (reason: unknown) => open.current && setError(refusalText(reason));

  const read = useCallback(async () => {
    setError(null);
    try {
      const [list, all] = await Promise.all([api.rules(), api.clients()]);
      if (!open.current) return;
      setRules(list);
      setClients(all);
    } catch (reason) {
      refused(reason);
    }
  }, [api]);

  useEffect(() => {
    read();
  }, [read]);

  // Every new list is measured afresh; the answers count only while that
  // list is still the one on screen.
  useEffect(() => {
    if (!rules) return;
    let current = true;
    Promise.all(rules.map((r) => api.previewRule(r).then((p) => [r.id, p] as const, () => null))).then((answers) => {
      if (current) setPreviews(new Map(answers.filter((a) => a !== null)));
    });
    return () => {
      current = false;
    };
  }, [api, rules]);

  /** A reply that is the rule list replaces it; anything else means reading the rules again. */
  const takeReply = (reply: unknown) => {
    if (!open.current) return;
    if (Array.isArray(reply)) setRules(reply as Rule[]);
    else read();
  };

  const change = async (command: () => Promise<unknown>): Promise<boolean> => {
    try {
      takeReply(await command());
      return true;
    } catch (reason) {
      refused(reason);
      return false;
    }
  };

  const dryRunPast = async () => {
    setNotice(null);
    setDryRun(null);
    try {
      const result = await api.applyRulesToPast(PAST_DAYS, true);
      if (!open.current) return;
      if (result.secs === 0) setNotice("Nothing to apply: no unassigned time in the last 7 days fits a rule.");
      else setDryRun(result);
    } catch (reason) {
      refused(reason);
    }
  };

  const applyPast = async () => {
    setDryRun(null);
    try {
      const result = await api.applyRulesToPast(PAST_DAYS, false);
      if (open.current) setNotice(appliedText(result));
    } catch (reason) {
      refused(reason);
    }
  };

  const learn = async () => {
    try {
      const list = await api.suggestRulesFromHistory();
      if (open.current) setSuggestions(list);
    } catch (reason) {
      refused(reason);
    }
  };

  const addSuggestion = async (s: RuleSuggestion) => {
    const rule = { ...blankRule(s.clientId), kind: s.kind === "location" ? "location" : "titleKeyword", pattern: s.pattern, op: "contains" } as Rule;
    if (await change(() => api.saveRule(rule)))
      setSuggestions((list) => list?.filter((x) => x.kind !== s.kind || x.pattern !== s.pattern) ?? null);
  };

  const exportRules = async () => {
    setBoxStatus(null);
    try {
      const text = await api.exportRules();
      if (!open.current) return;
      setBoxText(typeof text === "string" ? text : JSON.stringify(text));
      setBox("export");
    } catch (reason) {
      refused(reason);
    }
  };

  const importRules = async () => {
    try {
      const result = await api.importRules(boxText);
      await read();
      if (open.current) setBoxStatus(importedText(result));
    } catch (reason) {
      refused(reason);
    }
  };

  const firstClient = clients.find((c) => c.nonBillable === null) ?? clients[0];
  const shown = rules ? filterRules(rules, clients, find) : [];
  const moving = find.trim() === "";

  return (
    <section className="rules-screen" aria-label="Rules">
      <div className="card rules-head">
        <h2 className="with-icon">
          <RulesIcon /> Rules
        </h2>
        <p className="muted">
          Rules suggest which client a stretch of time belongs to. They only suggest: you still look over and confirm your day. The ones at the top win when two match.
        </p>
        <div className="row">
          <button className="btn primary" disabled={!firstClient} onClick={() => firstClient && setEditing(blankRule(firstClient.id))}>
            <PlusIcon /> New rule
          </button>
          <button className="btn" onClick={dryRunPast}>
            Apply to last 7 days
          </button>
          <button className="btn" onClick={learn}>
            Learn from my last 2 weeks
          </button>
        </div>
        {notice && (
          <p className="notice" role="status">
            {notice}
          </p>
        )}
      </div>

      {dryRun && (
        <section className="card rule-panel" role="group" aria-label="Apply rules to past days">
          <p>
            {dryRunText(dryRun)} Days you have confirmed, and time already on a client, are not touched.
          </p>
          <div className="row">
            <button className="btn primary" onClick={applyPast}>
              Apply
            </button>
            <button className="btn" onClick={() => setDryRun(null)}>
              Cancel
            </button>
          </div>
        </section>
      )}

      {suggestions && <Suggestions list={suggestions} onAdd={addSuggestion} onClose={() => setSuggestions(null)} />}

      <ErrorLine text={error} />

      {rules === null ? (
        !error && <p className="muted">Loading</p>
      ) : rules.length === 0 ? (
        <div className="card">
          <p>
            <b>No rules yet.</b>
          </p>
          <p className="muted">
            Each time you put time against a client, Tidemark offers to remember a word or place. Or write your own with New rule: for example, anything with Acme in the
            window title goes to Acme.
          </p>
        </div>
      ) : (
        <>
          {rules.length > FIND_FROM - 1 && (
            <input className="rule-find" aria-label="Find a rule" placeholder="Find a rule or client" value={find} onChange={(e) => setFind(e.target.value)} />
          )}
          {shown.length === 0 && <p className="muted">No rule matches that.</p>}
          <ul className="rule-list">
            {shown.map((r, i) => (
              <RuleCard
                key={r.id}
                rule={r}
                clients={clients}
                preview={previews.get(r.id)}
                canMove={moving}
                first={i === 0}
                last={i === shown.length - 1}
                onEnable={(on) => change(() => api.enableRule(r.id, on))}
                onMove={(up) => change(() => api.moveRule(r.id, up))}
                onChange={() => setEditing(r)}
                onForget={() => change(() => api.deleteRule(r.id))}
              />
            ))}
          </ul>
        </>
      )}

      <div className="row">
        <button className="btn link" onClick={exportRules}>
          Export rules
        </button>
        <button
          className="btn link"
          onClick={() => {
            setBoxStatus(null);
            setBoxText("");
            setBox("import");
          }}
        >
          Import rules
        </button>
      </div>
      {box && (
        <SharingBox api={api} mode={box} text={boxText} setText={setBoxText} status={boxStatus} setStatus={setBoxStatus} onImport={importRules} onClose={() => setBox(null)} />
      )}

      {editing && (
        <RuleEditor
          api={api}
          rule={editing}
          clients={clients}
          onSaved={(reply) => {
            takeReply(reply);
            setEditing(null);
          }}
          onCancel={() => setEditing(null)}
        />
      )}
    </section>
  );
}
