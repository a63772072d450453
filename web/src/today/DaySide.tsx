import type { RefObject } from "react";
import type { Block, Client } from "../types";
import { AssignPanel } from "./AssignPanel";
import { ClientDock } from "./ClientDock";
import type { useClientCreation, useClientDock } from "./clientsPanel";
import type { DayEdits } from "./dayEdits";
import type { Selection } from "./selection";
import type { useSideColumn } from "./sideRoom";

export interface DaySideProps {
  blocks: Block[];
  sel: Selection;
  single: Block | undefined;
  range: { fromText: string; toText: string; setFromText: (t: string) => void; setToText: (t: string) => void };
  edits: DayEdits;
  side: ReturnType<typeof useSideColumn>;
  dock: ReturnType<typeof useClientDock>;
  creation: ReturnType<typeof useClientCreation>;
  findBox: RefObject<HTMLInputElement | null>;
  onFindEnter: () => void;
  /** The business's name once signed in, else null. */
  business: string | null;
}

/** The side column: the assign panel while tiles are ticked, over the clients panel. */
export function DaySide({ blocks, sel, single, range, edits, side, dock, creation, findBox, onFindEnter, business }: DaySideProps) {
  const { selection, selected, setSelection } = sel;
  const handTo = edits.handTo;
  return (
    <div className="day-side" ref={side.ref}>
      {selection.length === 0 && side.held && side.assignRoom > 0 && <div className="assign-room" aria-hidden="true" style={{ height: side.assignRoom }} />}
      {selection.length > 0 && (
        <AssignPanel
          count={selection.length}
          single={single}
          picked={blocks.filter((b) => selected.has(b.start))}
          from={range.fromText}
          to={range.toText}
          onFrom={range.setFromText}
          onTo={range.setToText}
          onTakeOff={async (chosen) => {
            await edits.clearEach(chosen, false);
            setSelection([]);
          }}
          onDelete={edits.deleteBlocks}
          jobClient={edits.jobClient}
          onJob={(client, jobId) => edits.assign(client, jobId, selection, false)}
        />
      )}
      <ClientDock
        lists={dock.lists}
        blocks={blocks}
        find={dock.find}
        onFind={dock.type}
        findBox={findBox}
        pageSize={dock.pageSize}
        onMore={dock.more}
        selecting={selection.length > 0}
        dragging={sel.dragSet !== null}
        dragOver={sel.dragOver}
        onDragOver={sel.setDragOver}
        onDrop={(client: Client) => {
          const set = sel.dragSet;
          sel.endDrag();
          if (set) handTo(client, set);
        }}
        onPick={(client) => handTo(client)}
        onFindEnter={onFindEnter}
        onUnassignAll={(client) =>
          edits.clearEach(
            blocks.filter((b) => b.clientId === client.id && !b.confirmed),
            true,
          )
        }
        onApplyFor={(client) => edits.applyRules(client.id)}
        create={creation.create}
        business={business}
        onOpenCreate={creation.openCreate}
        onCreate={creation.runCreate}
        onCancelCreate={creation.cancelCreate}
      />
    </div>
  );
}
