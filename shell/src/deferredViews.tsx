import { lazy, Suspense, useState, type ComponentType } from "react";

// Views the first render does not show. Their code is a separate chunk, so the
// start evaluates less; it is fetched right after the first paint, so the first
// open (a shortcut's first press too) finds it loaded and draws at once.
const loaders: Array<() => Promise<unknown>> = [];

function deferred<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<{ default: ComponentType<P> }> | null = null;
  const start = () =>
    (pending ??= load().then(
      (view) => {
        loaded = view;
        return { default: view };
      },
      (e: unknown) => {
        pending = null;
        throw e;
      },
    ));
  loaders.push(start);
  const Lazy = lazy(start);
  return function DeferredView(props: P) {
    // Chosen once per mount: switching paths later would remount the view and lose its state.
    const [View] = useState(() => loaded);
    if (View) return <View {...props} />;
    return (
      <Suspense fallback={null}>
        <Lazy {...props} />
      </Suspense>
    );
  };
}

/** Fetches every deferred view's code; a failure is logged, and the view retries when it is opened. */
export function preloadDeferredViews(): Promise<void> {
  return Promise.all(
    loaders.map((load) => load().catch((e: unknown) => console.error("a deferred view failed to load", e))),
  ).then(() => undefined);
}

export const CommandPalette = deferred(() => import("./views/dialogs/CommandPalette").then((m) => m.CommandPalette));
export const WorkspaceForm = deferred(() => import("./views/dialogs/WorkspaceForm").then((m) => m.WorkspaceForm));
export const WelcomeDialog = deferred(() => import("./views/dialogs/WelcomeDialog").then((m) => m.WelcomeDialog));
export const ScreenshotEditor = deferred(() =>
  import("./views/screenshot/ScreenshotEditor").then((m) => m.ScreenshotEditor),
);
export const DownloadsPage = deferred(() => import("./views/library/DownloadsPage").then((m) => m.DownloadsPage));
export const SettingsPage = deferred(() => import("./views/settings/SettingsPage").then((m) => m.SettingsPage));
