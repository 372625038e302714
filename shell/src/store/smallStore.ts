// Small stores for state that lives beside the shell's main store (the glass,
// the page's own dialogs). The store library is used only under store/.
import { createStore, type StoreApi } from "zustand/vanilla";
import { useStore } from "zustand";

export type SmallStore<T> = StoreApi<T>;

export function createSmallStore<T>(initial: T): SmallStore<T> {
  return createStore<T>()(() => initial);
}

/** A component's view of a small store: re-renders when the selected part changes. */
export function useSmallStore<T, U>(store: SmallStore<T>, selector: (s: T) => U): U {
  return useStore(store, selector);
}
