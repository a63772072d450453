import { useEffect, useRef } from "react";
import type { Block, Client } from "../types";
import { TimeRangeFields } from "./fields";

/**
 * The panel over the clients while tiles are selected: how many, the single
 * tile's From and To, taking them off their client and deleting them. Once
 * a client with jobs is picked, the question which job takes the place of
 * the fields and buttons, so the panel keeps its height and the clients
 * below it stay in sight.
 */
export function AssignPanel(props: {
  count: number;
  single: Block | undefined;
  picked: Block[];
  from: string;
  to: string;
  onFrom: (t: string) => void;
  onTo: (t: string) => void;
  onTakeOff: (chosen: Block[]) => void;
  onDelete: (chosen: Block[]) => void;
  jobClient: Client | null;
  onJob: (client: Client, jobId: string | null) => void;
}) {
  const { count, single, picked, jobClient } = props;
  const withClient = picked.filter((b) => b.clientId !== null);
  const open = picked.filter((b) => !b.confirmed);
  const chooser = useRef<HTMLDivElement>(null);
  // The side column may have been scrolled down to a client: the question
  // comes into sight with the panel.
  useEffect(() => {
    if (jobClient) chooser.current?.closest(".assign-panel")?.scrollIntoView({ block: "nearest" });
  }, [jobClient]);
  return (
    <div className="assign-panel" role="group" aria-label="Assign">
      <p>
        <b>{count === 1 ? "This session" : `${count} sessions`} selected</b>
      </p>
      {jobClient ? (
        <div className="job-chooser" ref={chooser} role="group" aria-label={`Which job for ${jobClient.name}`}>
          <p>Which job for {jobClient.name}?</p>
          <div className="chips">
            {jobClient.projects.map((j) => (
              <button key={j.id} className="btn small-btn" onClick={() => props.onJob(jobClient, j.id)}>
                {j.title}
              </button>
            ))}
            <button className="btn small-btn" onClick={() => props.onJob(jobClient, null)}>
              General work
            </button>
          </div>
        </div>
      ) : (
        <>
          {single && <TimeRangeFields from={props.from} to={props.to} onFrom={props.onFrom} onTo={props.onTo} />}
          {(withClient.length > 0 || open.length > 0) && (
            <div className="row">
              {withClient.length > 0 && (
                <button className="btn small-btn" onClick={() => props.onTakeOff(withClient)}>
                  Take off client
                </button>
              )}
              {open.length > 0 && (
                <button className="btn small-btn" onClick={() => props.onDelete(open)}>
                  Delete {open.length === 1 ? "session" : `${open.length} sessions`}
                </button>
              )}
            </div>
          )}
        </>
      )}
    </div>
  );
}
