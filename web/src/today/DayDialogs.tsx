import type { Api } from "../api";
import { formatDuration } from "../format";
import { ConfirmDayDialog } from "./Confirm";
import type { DayData } from "./dayData";
import { dayOf } from "./dayLogic";
import { AddTimeDialog, SearchDialog, WhyDialog } from "./Dialogs";
import { RecycleBinDialog } from "./RecycleBinDialog";
import type { useSendState } from "./sendState";
import { SessionDrawer } from "./SessionDrawer";
import type { DayDialog, DayModal } from "./visit";

export interface DayDialogsProps {
  open: DayDialog;
  onClose: (what: "drawer" | "modal") => void;
  api: Api;
  day: number;
  data: DayData;
  send: ReturnType<typeof useSendState>;
  business: string | null;
  kinds: string[];
  onOpenDay: (day: number) => void;
  onAdded: (note: string) => void;
}

/** Draws the session drawer and the modal dialog open over the Today screen. */
export function DayDialogs(p: DayDialogsProps) {
  const { drawer, modal } = p.open;
  return (
    <>
      {drawer && (
        <SessionDrawer
          key={drawer.start}
          api={p.api}
          day={p.day}
          block={drawer}
          icons={p.data.programs.icons}
          names={p.data.programs.names}
          business={p.business}
          kinds={p.kinds}
          onClose={() => p.onClose("drawer")}
          onSaved={(v) => {
            p.data.view.setView(v);
            p.onClose("drawer");
          }}
          onStopped={() => {
            p.onClose("drawer");
            p.data.view.reread();
          }}
        />
      )}
      {modal && <DayModalView {...p} modal={modal} onClose={() => p.onClose("modal")} />}
    </>
  );
}

function DayModalView(p: Omit<DayDialogsProps, "onClose"> & { modal: DayModal; onClose: () => void }) {
  const { modal: dialog, onClose, api, day, data, business, kinds } = p;
  const { view, setView, shownDay } = data.view;
  const { icons, names } = data.programs;
  const clients = data.clients.list;
  const { runGuarded } = data.actions;
  switch (dialog.kind) {
    case "add":
      return (
        <AddTimeDialog
          api={api}
          day={day}
          request={dialog.request}
          clients={clients}
          business={business}
          kinds={kinds}
          onClose={onClose}
          onAdded={(result, clientName) => {
            setView(result.view);
            onClose();
            p.onAdded(
              `Added ${formatDuration(result.addedSecs)}${clientName ? ` to ${clientName}` : ""}.` +
                (result.keptSecs > 0 ? ` ${formatDuration(result.keptSecs)} of it was already on a client and was left alone.` : ""),
            );
          }}
        />
      );
    case "why":
      return (
        <WhyDialog
          reason={dialog.reason}
          client={dialog.client}
          ruleId={dialog.ruleId}
          onClose={onClose}
          onForget={(ruleId) => runGuarded(() => api.deleteRule(ruleId))}
        />
      );
    case "search":
      return (
        <SearchDialog
          api={api}
          clients={clients}
          icons={icons}
          names={names}
          onClose={onClose}
          onOpenDay={(t) => {
            onClose();
            p.onOpenDay(dayOf(t));
          }}
        />
      );
    case "bin":
      return (
        <RecycleBinDialog
          bin={data.bin.entries}
          names={names}
          onClose={onClose}
          onRestore={async (entry) => {
            const entryDay = dayOf(entry.start);
            const reply = await runGuarded(() => api.restoreSession(entryDay, entry.start, entry.end));
            if (reply && shownDay.current === entryDay) setView(reply);
            data.bin.read();
          }}
          onEmpty={async () => {
            await runGuarded(() => api.emptyRecycleBin());
            data.bin.read();
          }}
        />
      );
    case "confirm":
      return view ? (
        <ConfirmDayDialog
          view={view}
          clients={clients}
          business={business}
          toSend={p.send.toSend}
          busy={p.send.confirming}
          onCancel={onClose}
          onConfirm={p.send.confirm}
        />
      ) : null;
  }
}
