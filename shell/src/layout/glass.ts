// The glass: a frozen, blurred picture of the page shown while the native
// content webviews are being hidden under a shell overlay.
import { api, quietly } from "../shellApi";
import { internalPageOf, isBlankUrl } from "../internalPages";
import { activeTab, activeWorkspace, isSplitActive, shellStore } from "../store/shellStore";
import { createSmallStore, useSmallStore } from "../store/smallStore";
import { afterFrames } from "./contentArea";

export interface GlassState {
  on: boolean;
  shot: string | null;
}

export const glassState = createSmallStore<GlassState>({ on: false, shot: null });

export function useGlass<T>(selector: (s: GlassState) => T): T {
  return useSmallStore(glassState, selector);
}

let generation = 0;

/** Runs `callback` once, when the element of that timing name has painted or after 120 ms. */
export function waitForElementPaint(name: string, callback: () => void): void {
  let done = false;
  let observer: PerformanceObserver | null = null;
  const finish = () => {
    if (done) return;
    done = true;
    observer?.disconnect();
    clearTimeout(timer);
    callback();
  };
  const timer = setTimeout(finish, 120);
  if (typeof PerformanceObserver !== "undefined" && PerformanceObserver.supportedEntryTypes?.includes("element")) {
    observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries() as Array<PerformanceEntry & { identifier?: string; element?: Element | null }>) {
        if (entry.identifier === name && entry.element?.isConnected) {
          finish();
          return;
        }
      }
    });
    observer.observe({ type: "element", buffered: true });
  }
}

function pictureWanted(): boolean {
  const s = shellStore.getState();
  const ws = activeWorkspace(s);
  const url = activeTab(s)?.url;
  return !(ws && isSplitActive(ws)) && !s.readerOpen && !isBlankUrl(url) && internalPageOf(url) === null;
}

async function decoded(shot: string): Promise<void> {
  const img = new Image();
  img.src = shot;
  if (typeof img.decode === "function") await img.decode().catch(() => undefined);
}

/** True freezes the page and hides the content webviews; false undoes it. The last call wins. */
export async function setGlassOverlay(on: boolean): Promise<unknown> {
  const mine = ++generation;
  if (!on) {
    setTimeout(() => {
      if (generation === mine) glassState.setState({ on: false, shot: null });
    }, 150);
    return api().setOverlay(false);
  }
  if (glassState.getState().on) {
    quietly(api().setOverlay(true), "setOverlay");
    return null;
  }
  let shot: string | null = null;
  if (pictureWanted()) {
    try {
      shot = await api().captureTab(true);
    } catch {
      shot = null;
    }
    if (shot) await decoded(shot);
  }
  if (generation !== mine) return null;
  glassState.setState({ on: true, shot });
  const hide = () => {
    if (generation === mine) quietly(api().setOverlay(true), "setOverlay");
  };
  if (shot) waitForElementPaint("glass", hide);
  else afterFrames(2, hide);
  return null;
}

/** Drops the glass at once; the native side is not told. */
export function cancelGlass(): void {
  generation++;
  if (glassState.getState().on) glassState.setState({ on: false, shot: null });
}
