import { useRef, type Dispatch } from "react";
import { refusalText, type Api } from "../api";
import { uuidV4 } from "../ids";
import type { Block, Client } from "../types";
import type { CreatePrompt } from "./ClientDock";
import { dockLists } from "./dayLogic";
import type { Visit, VisitAction } from "./visit";

/**
 * The clients panel's lists, drawn from the visit's find text. While `held`
 * (the pointer or keyboard on the side column), the rows keep the order
 * they were drawn in.
 */
export function useClientDock(clients: Client[], blocks: Block[], held: boolean, visit: Visit, dispatch: Dispatch<VisitAction>) {
  const drawn = useRef<number[]>([]);
  const { find, pageSize } = visit;
  const lists = dockLists(clients, blocks, find, held ? drawn.current : undefined);
  drawn.current = lists.order;
  return {
    lists,
    find,
    /** Typed text: the list starts again at its first page. */
    type: (text: string) => dispatch({ type: "find", text }),
    clearFind: () => dispatch({ type: "clearFind" }),
    pageSize,
    /** Grows the list by a page, once for the page size it was drawn with. */
    more: (drawnSize: number) => dispatch({ type: "more", drawn: drawnSize }),
    /** After an assignment: the find text and the extra pages go. */
    reset: () => dispatch({ type: "dockReset" }),
  };
}

/**
 * Creating a client from the find text, with the visit's prompt. A retry
 * after a failure sends the same key, so the server makes the client once
 * however often it is asked; another name gets a key of its own.
 */
export function useClientCreation(api: Api, create: CreatePrompt | null, dispatch: Dispatch<VisitAction>, onMade: (made: Client) => void) {
  const createKey = useRef<{ name: string; key: string } | null>(null);

  const runCreate = async () => {
    if (!create || create.busy) return;
    const name = create.name.trim();
    if (name === "") return;
    if (createKey.current?.name !== name) createKey.current = { name, key: uuidV4() };
    const key = createKey.current.key;
    dispatch({ type: "creating" });
    try {
      const made = await api.createClient(key, name);
      createKey.current = null;
      dispatch({ type: "created", error: null });
      onMade(made);
    } catch (reason) {
      dispatch({ type: "created", error: refusalText(reason) });
    }
  };

  return {
    create,
    openCreate: (name: string) => dispatch({ type: "openCreate", name }),
    runCreate,
    cancelCreate: () => {
      createKey.current = null;
      dispatch({ type: "cancelCreate" });
    },
  };
}
