// Which shell view covers the content area decides whether the native
// content webviews are shown. One decision per change; a newer decision
// cancels the pending steps of the older one.
import { api, quietly } from "../shellApi";
import { afterFrames } from "./contentArea";
import { cancelGlass, setGlassOverlay, waitForElementPaint } from "./glass";

export interface OverlayInputs {
  commandPalette: boolean;
  workspaceForm: boolean;
  welcome: boolean;
  reader: boolean;
  internalPage: boolean;
  blank: boolean;
  screenshot: boolean;
  shellOverlays: boolean;
  drawer: boolean;
}

export interface OverlayEffects {
  forgetRememberedKind(): void;
  setDrawerPicture(picture: string | null): void;
}

/** Starts one decision; the returned function cancels its pending steps. */
export function decideOverlay(i: OverlayInputs, fx: OverlayEffects): () => void {
  let cancelled = false;
  const live = (run: () => void) => () => {
    if (!cancelled) run();
  };

  const anything = Object.values(i).some(Boolean);
  if (!anything) {
    let forgotten = false;
    const forget = live(() => {
      if (forgotten) return;
      forgotten = true;
      fx.forgetRememberedKind();
    });
    // 50 ms after the native side has answered; 400 ms after now when it never does.
    let timer = setTimeout(forget, 400);
    setGlassOverlay(false)
      .catch(() => undefined)
      .finally(() => {
        if (forgotten || cancelled) return;
        clearTimeout(timer);
        timer = setTimeout(forget, 50);
      });
    afterFrames(2, live(() => fx.setDrawerPicture(null)));
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }

  // The drawer without a dialog shows a still picture of the page behind it.
  if (i.drawer && !(i.commandPalette || i.workspaceForm || i.welcome)) {
    cancelGlass();
    api()
      .captureTab()
      .then(
        (picture) => {
          if (cancelled) return;
          if (picture) fx.setDrawerPicture(picture);
          afterFrames(2, live(() => quietly(api().setOverlay(true), "setOverlay")));
        },
        (e: unknown) => console.debug("captureTab was refused:", e),
      );
    return () => {
      cancelled = true;
    };
  }

  fx.setDrawerPicture(null);
  if (i.commandPalette || i.workspaceForm || i.shellOverlays) {
    void setGlassOverlay(true);
  } else {
    cancelGlass();
    const hide = live(() => quietly(api().setOverlay(true), "setOverlay"));
    const onlyNewTab = i.blank && !(i.welcome || i.reader || i.internalPage || i.screenshot);
    if (onlyNewTab) waitForElementPaint("newtab", hide);
    else afterFrames(3, hide);
  }
  return () => {
    cancelled = true;
  };
}
