import { api, quietly } from "../shellApi";
import type { Workspace } from "../bridge/types";
import { shellStore } from "../store/shellStore";

/** Focuses the tab in the page at once, then asks the native side. */
export function focusTab(workspace: Pick<Workspace, "id">, tabId: string): void {
  shellStore.getState().setTabFocus(workspace.id, tabId);
  quietly(api().switchTab(workspace.id, tabId), "switchTab");
}

export function effectiveFocusTabId(
  workspace: Workspace | null | undefined,
  overrides: Readonly<Record<string, string>>,
): string | null {
  if (!workspace) return null;
  return overrides[workspace.id] ?? workspace.focusedTabId ?? workspace.activeTabId;
}
