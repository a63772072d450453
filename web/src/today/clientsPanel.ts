import { useRef, useState } from "react";
import { refusalText, type Api } from "../api";
import { uuidV4 } from "../ids";
import type { Block, Client } from "../types";
import { DOCK_PAGE, type CreatePrompt } from "./ClientDock";
import { dockLists } from "./dayLogic";

/**
 * The clients panel's find text, how many billable rows it draws, and its
 * lists. While `held` (the pointer or keyboard on the side column), the rows
 * keep the order they were drawn in.
 */
export function useClientDock(clients: Client[], blocks: Block[], held: boolean) {
  const [find, setFind] = useState("");
  const [pageSize, setPageSize] = useState(DOCK_PAGE);
  const drawn = useRef<number[]>([]);
  const lists = dockLists(clients, blocks, find, held ? drawn.current : undefined);
  drawn.current = lists.order;
  return {
    lists,
    find,
    /** Typed text: the list starts again at its first page. */
    type: (text: string) => {
      setFind(text);
      setPageSize(DOCK_PAGE);
    },
    clearFind: () => setFind(""),
    pageSize,
    /** Grows the list by a page, once for the page size it was drawn with. */
    more: (drawnSize: number) => setPageSize((n) => (n === drawnSize ? n + DOCK_PAGE : n)),
    /** After an assignment: the find text and the extra pages go. */
    reset: () => {
      setFind("");
      setPageSize(DOCK_PAGE);
    },
  };
}

/**
 * Creating a client from the find text. A retry after a failure sends the
 * same key, so the server makes the client once however often it is asked.
 */
export function useClientCreation(api: Api, onMade: (made: Client) => void) {
  const [create, setCreate] = useState<CreatePrompt | null>(null);
  const createKey = useRef<string | null>(null);

  const runCreate = async () => {
    if (!create || create.busy) return;
    const name = create.name.trim();
    if (name === "") return;
    createKey.current ??= uuidV4();
    const key = createKey.current;
    setCreate({ ...create, busy: true, error: null });
    try {
      const made = await api.createClient(key, name);
      createKey.current = null;
      setCreate(null);
      onMade(made);
    } catch (reason) {
      setCreate({ name: create.name, busy: false, error: refusalText(reason) });
    }
  };

  return {
    create,
    openCreate: (name: string) => setCreate({ name, busy: false, error: null }),
    runCreate,
    cancelCreate: () => {
      createKey.current = null;
      setCreate(null);
    },
  };
}
