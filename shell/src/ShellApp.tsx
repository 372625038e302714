import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { AnimatePresence, motion } from "motion/react";
import { api, errorText, quietly } from "./shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "./pageEvents";
import type { InitialData } from "./bridge/types";
import { installDropGuard } from "./controls/dropGuard";
import { watchWindowDragEnd } from "./controls/windowDrag";
import { internalPageOf, isBlankUrl, openInternalPage } from "./internalPages";
import { afterFrames, measureContentSoon, sendRootContentBounds, watchContentClip } from "./layout/contentArea";
import { GlassOverlay } from "./layout/GlassOverlay";
import { decideOverlay } from "./layout/overlayDecision";
import { prefetchRecentSites } from "./recentSites";
import { openStartFeed, openStartFeedEarly, takeStartFeed, type StartFeed, type StartHandlers } from "./store/startFeed";
import { attachShellKeys, focusOmnibox } from "./shortcuts";
import { activeTab, setting, shellStore, useShell } from "./store/shellStore";
import { NoticeToast } from "./views/NoticeToast";
import { PageDialogs } from "./controls/pageDialogs";
import { ActivityBar } from "./views/tabs/TabRail";
import { TopChrome } from "./views/chrome/TopChrome";
import { SidebarPanel } from "./views/SidebarPanel";
import { FindBar } from "./views/FindBar";
import { SplitDivider, SplitDropZones } from "./views/SplitView";
import { ReaderView } from "./views/reader/ReaderView";
import { ClearDataDialog } from "./views/dialogs/ClearDataDialog";
import { ExtensionInstallDialog, ExtensionRemoveDialog } from "./views/dialogs/ExtensionDialogs";
import { NewTabPage } from "./views/dialogs/NewTabPage";
import {
  CommandPalette,
  DownloadsPage,
  preloadDeferredViews,
  ScreenshotEditor,
  SettingsPage,
  WelcomeDialog,
  WorkspaceForm,
} from "./deferredViews";

export function collapseSidebar(): void {
  quietly(api().updateSettings({ sidebarCollapsed: true }), "updateSettings");
}

function isInitialData(v: unknown): v is InitialData {
  if (typeof v !== "object" || v === null) return false;
  const state = (v as { state?: unknown }).state;
  return typeof state === "object" && state !== null && Array.isArray((state as { workspaces?: unknown }).workspaces);
}

const asList = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** The store's side of the start feed: every answer and event goes to the store as it arrives. */
function storeHandlers(feed: StartFeed): StartHandlers {
  const store = () => shellStore.getState();
  return {
    answer(init) {
      if (!isInitialData(init)) {
        console.error("getInitial answered something that is not a start-up snapshot");
        return;
      }
      const s = store();
      s.setState(init.state);
      s.setBookmarks(asList(init.bookmarks));
      s.setHistory(asList(init.history));
      s.setDownloads(asList(init.downloads));
      if (init.state.settings?.firstLaunchSeen !== true) s.setShowWelcome(true);
      prefetchRecentSites(init.state.workspaces.map((w) => w.id));
      // Measured on the frame after the mount; the second check drops it if the root went away meanwhile.
      feed.whenMounted(() => afterFrames(1, () => feed.whenMounted(() => sendRootContentBounds(false))));
    },
    refused: (e) => console.warn("getInitial was refused:", errorText(e)),
    state: (snapshot) => store().setState(snapshot),
    tabEvent: (e) => store().applyTabEvent(e),
    download(item) {
      const s = store();
      if (item.workspaceId === s.state.activeWorkspaceId) s.upsertDownload(item);
    },
    bookmarks: (list) => store().setBookmarks(asList(list)),
    history: (list) => store().setHistory(asList(list)),
  };
}

const openStoreFeed = () => openStartFeed(api(), storeHandlers);

/** Asks for the first data ahead of the first render; the root's first mount takes the answer over. */
export function startEarly(): void {
  openStartFeedEarly(openStoreFeed);
}

/** Start-up from `getInitial` and the store's native subscriptions. */
function useNativeState(): void {
  useEffect(() => takeStartFeed(openStoreFeed).mount(), []);

  // The lists follow the active workspace; an answer for a workspace that is no longer active is dropped.
  const activeWorkspaceId = useShell((s) => s.state.activeWorkspaceId);
  useEffect(() => {
    if (!activeWorkspaceId) return;
    let current = true;
    const still = () => current && shellStore.getState().state.activeWorkspaceId === activeWorkspaceId;
    const log = (what: string) => (e: unknown) => console.debug(`${what} was refused:`, errorText(e));
    const a = api();
    a.listBookmarks(activeWorkspaceId).then((l) => still() && shellStore.getState().setBookmarks(asList(l)), log("listBookmarks"));
    a.listHistory(activeWorkspaceId, 500).then((l) => still() && shellStore.getState().setHistory(asList(l)), log("listHistory"));
    a.listDownloads(activeWorkspaceId).then((l) => still() && shellStore.getState().setDownloads(asList(l)), log("listDownloads"));
    return () => {
      current = false;
    };
  }, [activeWorkspaceId]);
}

function useTheme(): void {
  const theme = useShell((s) => setting(s, "theme"));
  useEffect(() => {
    const root = document.documentElement;
    root.classList.toggle("light", theme === "light");
    root.classList.toggle("dark", theme === "dark");
  }, [theme]);
}

function handleShortcutAction(action: string): void {
  const s = shellStore.getState();
  switch (action) {
    case "focus-omnibox":
      focusOmnibox();
      break;
    case "find":
      dispatchPageEvent(PAGE_EVENTS.openFind);
      break;
    case "command-palette":
      s.setShowCommandPalette(true);
      break;
    case "settings":
    case "history":
    case "bookmarks":
    case "downloads":
      quietly(openInternalPage(action), `opening ${action}`);
      break;
    case "toggle-bookmarks-bar":
      quietly(api().updateSettings({ showBookmarksBar: !setting(s, "showBookmarksBar") }), "updateSettings");
      break;
    case "escape":
      s.setShowCommandPalette(false);
      s.setShowWorkspaceForm(null);
      dispatchPageEvent(PAGE_EVENTS.closeFind);
      if (setting(s, "sidebarCollapsed") !== true) collapseSidebar();
      break;
    default:
      break;
  }
}

/** Keys, shortcut actions, the drop guard and the window-drag reset. */
function usePageWiring(): void {
  useEffect(() => {
    const stops = [
      attachShellKeys(window),
      api().onShortcutAction((action) => handleShortcutAction(String(action))),
      installDropGuard(window),
      watchWindowDragEnd(),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, []);
}

/** Sends the content rectangle whenever something may have moved it. */
function useContentGeometry(content: RefObject<HTMLElement | null>): void {
  const keys = useShell((s) => {
    const st = s.state.settings;
    return [st.sidebarCollapsed, st.activePanel, st.splitMode, st.layoutMode, st.activityBarHidden, st.showBookmarksBar]
      .map((v) => JSON.stringify(v ?? null))
      .join("|");
  });
  const showShieldPopup = useShell((s) => s.showShieldPopup);
  const activeWorkspaceId = useShell((s) => s.state.activeWorkspaceId);

  // Before the paint: the native side can place the content views while this frame draws.
  useLayoutEffect(() => {
    sendRootContentBounds();
  }, [keys, showShieldPopup, activeWorkspaceId]);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    measureContentSoon();
    if (!showShieldPopup) return;
    const timer = setTimeout(measureContentSoon, 120);
    return () => clearTimeout(timer);
  }, [showShieldPopup]);

  useEffect(() => {
    const measure = () => sendRootContentBounds();
    window.addEventListener("resize", measure);
    window.addEventListener(PAGE_EVENTS.slideEnd, measure);
    const resize = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    if (content.current && resize) resize.observe(content.current);
    const stopClip = watchContentClip();
    return () => {
      window.removeEventListener("resize", measure);
      window.removeEventListener(PAGE_EVENTS.slideEnd, measure);
      resize?.disconnect();
      stopClip();
    };
  }, [content]);
}

function DrawerPicture({ src }: { src: string }) {
  return (
    <div className="pointer-events-none absolute inset-0 overflow-hidden" aria-hidden="true">
      <img src={src} alt="" className="absolute inset-0 h-full w-full scale-[1.06] object-cover opacity-55" />
      <img src={src} alt="" className="absolute inset-0 h-full w-full scale-110 object-cover blur-[6px] brightness-[0.92]" />
    </div>
  );
}

function Drawer() {
  return (
    <>
      <motion.div
        key="drawer-backdrop"
        className="fixed inset-0 z-40 bg-black/30"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        exit={{ opacity: 0 }}
        transition={{ duration: 0.15 }}
        onClick={collapseSidebar}
      />
      <motion.div
        key="drawer-panel"
        className="fixed top-0 bottom-0 left-0 z-40 flex w-[416px] bg-bg-panel shadow-panel"
        initial={{ x: -360, opacity: 0 }}
        animate={{ x: 0, opacity: 1 }}
        exit={{ x: -360, opacity: 0 }}
        transition={{ duration: 0.18, ease: "easeOut" }}
      >
        <ActivityBar showTabs={false} />
        <SidebarPanel />
      </motion.div>
    </>
  );
}

/** The root view: layouts, the content area and the dialogs that show themselves. */
export function ShellApp() {
  useNativeState();
  useTheme();
  usePageWiring();

  const contentRef = useRef<HTMLElement>(null);
  useContentGeometry(contentRef);
  // After the first paint, so the deferred views' code does not hold up the start.
  useEffect(() => afterFrames(2, () => void preloadDeferredViews()), []);

  const layoutMode = useShell((s) => setting(s, "layoutMode"));
  const activityBarHidden = useShell((s) => setting(s, "activityBarHidden") === true);
  const drawerOpen = useShell(
    (s) =>
      setting(s, "layoutMode") === "topbar" &&
      setting(s, "sidebarCollapsed") === false &&
      ["tabs", "menu"].includes(String(setting(s, "activePanel"))),
  );
  const url = useShell((s) => activeTab(s)?.url);
  const activeTabId = useShell((s) => activeTab(s)?.id ?? null);
  const showCommandPalette = useShell((s) => s.showCommandPalette);
  const workspaceForm = useShell((s) => s.showWorkspaceForm);
  const showWelcome = useShell((s) => s.showWelcome);
  const readerOpen = useShell((s) => s.readerOpen);
  const overlays = useShell((s) => s.shellOverlayCount > 0);

  const [drawerPicture, setDrawerPicture] = useState<string | null>(null);
  const [screenshot, setScreenshot] = useState<string | null>(null);
  const [remembered, setRemembered] = useState<string | null>(null);

  const blank = isBlankUrl(url);
  const internal = internalPageOf(url);
  const pageKind = blank ? "newtab" : internal;
  useEffect(() => {
    if (pageKind && pageKind !== remembered) setRemembered(pageKind);
  }, [pageKind, remembered]);
  const drawn = pageKind ?? remembered;

  useEffect(
    () =>
      decideOverlay(
        {
          commandPalette: showCommandPalette,
          workspaceForm: workspaceForm !== null,
          welcome: showWelcome,
          reader: readerOpen,
          internalPage: internal !== null,
          blank,
          screenshot: screenshot !== null,
          shellOverlays: overlays,
          drawer: drawerOpen,
        },
        { forgetRememberedKind: () => setRemembered(null), setDrawerPicture },
      ),
    [showCommandPalette, workspaceForm, showWelcome, readerOpen, internal, blank, screenshot, overlays, drawerOpen],
  );

  useEffect(() => {
    const onShot = (e: Event) => {
      const dataUrl = (e as CustomEvent<{ dataUrl?: unknown } | undefined>).detail?.dataUrl;
      if (typeof dataUrl === "string" && dataUrl) setScreenshot(dataUrl);
    };
    window.addEventListener(PAGE_EVENTS.screenshot, onShot);
    return () => window.removeEventListener(PAGE_EVENTS.screenshot, onShot);
  }, []);

  const content: ReactNode = (
    <main ref={contentRef} data-content-area className="relative min-h-0 min-w-0 flex-1 overflow-hidden bg-bg-sunken">
      {drawerOpen && drawerPicture ? <DrawerPicture src={drawerPicture} /> : null}
      {drawn === "newtab" ? <NewTabPage key={activeTabId ?? ""} /> : null}
      <ReaderView />
      <SplitDropZones />
      <GlassOverlay />
      <FindBar />
      {/* A page the shell draws covers both panes, so their divider would only run through it. */}
      {drawn ? null : <SplitDivider />}
      {drawn && drawn !== "newtab" ? drawn === "downloads" ? <DownloadsPage /> : <SettingsPage pageId={drawn} /> : null}
    </main>
  );

  return (
    <>
      {layoutMode === "topbar" ? (
        <div className="flex h-full w-full flex-col">
          <TopChrome topbarMode />
          {content}
        </div>
      ) : (
        <div className="flex h-full w-full">
          {activityBarHidden ? null : <ActivityBar />}
          <div className="flex min-w-0 flex-1 flex-col">
            <TopChrome />
            {content}
          </div>
        </div>
      )}
      <AnimatePresence>{drawerOpen ? <Drawer key="drawer" /> : null}</AnimatePresence>
      <AnimatePresence>{showCommandPalette ? <CommandPalette key="palette" /> : null}</AnimatePresence>
      <AnimatePresence>
        {workspaceForm ? (
          <WorkspaceForm
            key="workspace-form"
            mode={workspaceForm.mode}
            workspace={workspaceForm.mode === "edit" ? workspaceForm.workspace : undefined}
          />
        ) : null}
      </AnimatePresence>
      <AnimatePresence>
        {showWelcome ? <WelcomeDialog key="welcome" onClose={() => shellStore.getState().setShowWelcome(false)} /> : null}
      </AnimatePresence>
      {screenshot ? <ScreenshotEditor dataUrl={screenshot} onClose={() => setScreenshot(null)} /> : null}
      <NoticeToast />
      <ExtensionInstallDialog />
      <ExtensionRemoveDialog />
      <ClearDataDialog />
      <PageDialogs />
    </>
  );
}
