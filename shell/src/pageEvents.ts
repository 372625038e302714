/** Events dispatched on the page's own window, between views. */
export const PAGE_EVENTS = {
  openFind: "tb:open-find",
  findStep: "tb:find-step",
  closeFind: "tb:close-find",
  clearData: "tb:clear-data",
  screenshot: "tb:screenshot",
  slideEnd: "tb:slide-end",
  tabDragStart: "tab-drag-start",
  tabDragEnd: "tab-drag-end",
  extensionsChanged: "extensions-changed",
  closeMenus: "close-menus",
} as const;

export function dispatchPageEvent(name: string, detail?: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}
