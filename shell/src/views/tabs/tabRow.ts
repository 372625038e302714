// What every tab row shares, wherever it is drawn: its role and name, the
// keyboard and mouse actions, and the start of a drag.
import type { DragEvent, KeyboardEvent, MouseEvent } from "react";
import type { Tab, Workspace } from "../../bridge/types";
import { api, quietly } from "../../shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { focusTab } from "../../controls/tabFocus";

export const TAB_DRAG_TYPE = "text/tab-id";

/** Puts the tab in the drag; `announce` lets the split drop zones appear. */
export function startTabDrag(e: DragEvent, tabId: string, announce: boolean): void {
  e.dataTransfer.setData(TAB_DRAG_TYPE, tabId);
  e.dataTransfer.effectAllowed = "move";
  if (announce) dispatchPageEvent(PAGE_EVENTS.tabDragStart, { tabId });
}

/** The id a drop carries: the drag this view remembers, else the data transfer's. */
export function droppedTabId(e: DragEvent, remembered: string | null): string {
  return remembered ?? e.dataTransfer.getData(TAB_DRAG_TYPE);
}

export function tabRowProps(
  ws: Workspace,
  tab: Tab,
  { selected, label, onMenu }: { selected: boolean; label: string; onMenu: (e: MouseEvent<HTMLElement>) => void },
) {
  return {
    role: "tab",
    tabIndex: 0,
    "data-tab-id": tab.id,
    "aria-selected": selected,
    "aria-label": label,
    onClick: () => focusTab(ws, tab.id),
    onKeyDown: (e: KeyboardEvent) => {
      if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
      e.preventDefault();
      focusTab(ws, tab.id);
    },
    // A middle click closes without the page's own scrolling mode.
    onMouseDown: (e: MouseEvent) => {
      if (e.button === 1) e.preventDefault();
    },
    onAuxClick: (e: MouseEvent) => {
      if (e.button === 1) quietly(api().closeTab(ws.id, tab.id), "closeTab");
    },
    onContextMenu: (e: MouseEvent<HTMLElement>) => {
      e.preventDefault();
      onMenu(e);
    },
  } as const;
}
