import { BRIDGE_METHODS, SUBSCRIPTIONS, type BridgeMethod } from "./methods";
import { errorText, transport } from "./transport";
import type { BridgeMethods } from "./methodTypes";
import type { AppState, Bookmark, DownloadItem, HistoryEntry, KeyCombo, TabEvent } from "./types";

type Unsubscribe = () => void;
type Subscribe<T> = (callback: (payload: T) => void) => Unsubscribe;

// Every listed name has its entry, and no entry lacks a name.
type BridgeMembers = { [K in BridgeMethod]: BridgeMethods[K] };
type Unlisted = Exclude<keyof BridgeMethods, BridgeMethod>;
const everyEntryListed: [Unlisted] extends [never] ? true : Unlisted = true;
void everyEntryListed;

interface LocalMembers {
  onState: Subscribe<AppState>;
  onTabEvent: Subscribe<TabEvent>;
  onDownloadEvent: Subscribe<DownloadItem>;
  onBookmarksUpdate: Subscribe<Bookmark[]>;
  onHistoryUpdate: Subscribe<HistoryEntry[]>;
  onFindUpdate: Subscribe<{ activeMatchOrdinal: number; matches: number; finalUpdate: boolean }>;
  onShieldStats: Subscribe<unknown>;
  onUpdateState: Subscribe<unknown>;
  onKey: Subscribe<KeyCombo>;
  onNotice: Subscribe<string>;
  onExtensionInstall: Subscribe<unknown>;
  onExtensionRemove: Subscribe<unknown>;
  onSyncStatus: Subscribe<unknown>;
  onShortcutAction: Subscribe<string>;
  onOpenTab: Subscribe<unknown>;
  minimizeWindow(): void;
  maximizeWindow(): void;
  closeWindow(): void;
  startWindowDrag(): void;
  stopWindowDrag(): void;
  toggleFullscreen(): void;
  closeExtPopup(): void;
  copyScreenshot(dataUrl: string): Promise<void>;
}

export type ShellApi = BridgeMembers & LocalMembers;

declare global {
  interface Window {
    api: ShellApi;
  }
}

/** One bridge call; undefined arguments travel as null, the count is kept. */
export function callBridge(method: string, args: readonly unknown[]): Promise<unknown> {
  const sent = Array.from(args, (a) => (a === undefined ? null : a));
  return transport().invoke("bridge", { method, args: sent });
}

/**
 * Subscribes to a native event. The unsubscribe function is returned at once;
 * used before the registration has completed, the listener is removed as soon
 * as it completes and the callback is never called.
 */
export function subscribeEvent<T>(name: string, callback: (payload: T) => void): Unsubscribe {
  let cancelled = false;
  let remove: Unsubscribe | null = null;
  transport()
    .listen(name, (payload) => {
      if (!cancelled) callback(payload as T);
    })
    .then(
      (unlisten) => {
        if (cancelled) unlisten();
        else remove = unlisten;
      },
      (e: unknown) => console.warn(`subscribing to ${name} failed:`, errorText(e)),
    );
  return () => {
    if (cancelled) return;
    cancelled = true;
    remove?.();
    remove = null;
  };
}

type WindowOp = "minimize" | "toggleMaximize" | "close" | "startDrag" | "isFullscreen" | "setFullscreen";

function windowOp(op: WindowOp, value?: boolean): Promise<unknown> {
  return transport().invoke("window", value === undefined ? { op } : { op, value });
}

function fireWindowOp(op: WindowOp): void {
  windowOp(op).catch((e: unknown) => console.warn(`window ${op} failed:`, errorText(e)));
}

async function copyScreenshot(dataUrl: string): Promise<void> {
  // Only a picture the page holds; never a fetch of some address.
  if (typeof dataUrl !== "string" || !dataUrl.startsWith("data:image/")) throw "Not an image.";
  const blob = await (await fetch(dataUrl)).blob();
  await navigator.clipboard.write([new ClipboardItem({ [blob.type]: blob })]);
}

function localMembers(): Record<string, unknown> {
  const local: Record<string, unknown> = {};
  for (const [member, event] of Object.entries(SUBSCRIPTIONS)) {
    local[member] = (callback: (payload: unknown) => void) => subscribeEvent(event, callback);
  }
  Object.assign(local, {
    onOpenTab: () => () => {},
    minimizeWindow: () => fireWindowOp("minimize"),
    maximizeWindow: () => fireWindowOp("toggleMaximize"),
    closeWindow: () => fireWindowOp("close"),
    startWindowDrag: () => fireWindowOp("startDrag"),
    stopWindowDrag: () => {},
    toggleFullscreen: () => {
      windowOp("isFullscreen")
        .then((on) => windowOp("setFullscreen", on !== true))
        .catch((e: unknown) => console.warn("toggling full screen failed:", errorText(e)));
    },
    closeExtPopup: () => {},
    copyScreenshot,
  });
  return local;
}

/**
 * `window.api`: the local members, the plain object's own members, and a
 * bridge call for every other name. `then` is absent so the proxy can be awaited.
 */
export function createApi(): ShellApi {
  const local = localMembers();
  return new Proxy(local, {
    get(target, prop, receiver) {
      if (typeof prop !== "string") return Reflect.get(target, prop, receiver);
      if (prop === "then") return undefined;
      if (prop in target) return Reflect.get(target, prop, receiver);
      return (...args: unknown[]) => callBridge(prop, args);
    },
  }) as unknown as ShellApi;
}

export function isBridgeMethod(name: string): name is BridgeMethod {
  return (BRIDGE_METHODS as readonly string[]).includes(name);
}
