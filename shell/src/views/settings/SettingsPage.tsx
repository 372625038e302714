import { Fragment, useState, type KeyboardEvent } from "react";
import { Search, X } from "lucide-react";
import { IconButton, Input } from "../../controls/controls";
import { cn } from "../../controls/cn";
import { closeInternalPage } from "../../internalPages";
import { api, quietly } from "../../shellApi";
import { BookmarksPage } from "../library/BookmarksPage";
import { ExtensionsPage } from "../library/ExtensionsPage";
import { HistoryPage } from "../library/HistoryPage";
import { WorkspacesPage } from "../library/WorkspacesPage";
import { AboutPage } from "../about/AboutPage";
import { AiAssistant } from "../ai/AiAssistant";
import { BoostsPage } from "../boosts/BoostsPage";
import { ABOUT_NAV_ITEM, currentEntry, entryUrl, firstMatch, headerTitle, matchNav, sectionsOf, type NavItem } from "./nav";
import { SettingsSections } from "./SettingsSections";

function open(item: NavItem): void {
  quietly(api().navGo(entryUrl(item.id)), "navGo");
}

function EntryView({ entry }: { entry: string }) {
  switch (entry) {
    case "workspaces":
      return <WorkspacesPage />;
    case "bookmarks":
      return <BookmarksPage />;
    case "history":
      return <HistoryPage />;
    case "extensions":
      return <ExtensionsPage />;
    case "boosts":
      return <BoostsPage />;
    case "about":
      return <AboutPage />;
    case "ai":
      return (
        <>
          <SettingsSections filter={sectionsOf("ai")} />
          <div className="min-h-[420px] overflow-hidden rounded-xl border border-border/10">
            <AiAssistant />
          </div>
        </>
      );
    default:
      return <SettingsSections filter={sectionsOf(entry)} />;
  }
}

function NavButton({ item, current }: { item: NavItem; current: boolean }) {
  const Icon = item.icon;
  return (
    <button
      type="button"
      data-nav-entry={item.id}
      aria-current={current ? "page" : undefined}
      onClick={() => open(item)}
      className={cn(
        "no-drag flex w-full items-center gap-2.5 rounded-lg px-3 py-2 text-left text-[12.5px] transition",
        current ? "bg-accent/15 text-accent" : "text-fg-dim hover:bg-bg-raised hover:text-fg",
      )}
    >
      <Icon size={16} strokeWidth={1.8} />
      <span className="truncate">{item.label}</span>
    </button>
  );
}

const Divider = () => <div role="separator" className="my-2 h-px bg-border/10" />;

/** The frame of the internal pages: navigation with its search on the left, the entry's view on the right. */
export function SettingsPage({ pageId }: { pageId: string }) {
  const entry = currentEntry(pageId);
  const [search, setSearch] = useState("");
  const found = matchNav(search);
  const none = found.settings.length === 0 && found.tools.length === 0 && !found.about;

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Escape" && search) {
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      setSearch("");
    } else if (e.key === "Enter") {
      const first = firstMatch(found);
      if (first) open(first);
    }
  };

  // The view fills the height when it scrolls on its own (the long history list).
  const fills = entry === "history";
  return (
    <div data-settings-page data-page={pageId} className="absolute inset-0 z-10 flex bg-bg-sunken text-fg">
      <nav className="flex w-64 shrink-0 flex-col gap-3 overflow-y-auto border-r border-border/10 px-3 py-4">
        <div className="px-2 text-[15px] font-semibold">Settings</div>
        <div className="relative">
          <Search size={13} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-fg-mute" />
          <Input
            aria-label="Search settings"
            placeholder="Search settings"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={onKey}
            className="pl-8"
          />
        </div>
        <div>
          {found.settings.map((i) => (
            <NavButton key={i.id} item={i} current={i.id === entry} />
          ))}
          {found.settings.length > 0 && found.tools.length > 0 ? <Divider /> : null}
          {found.tools.map((i) => (
            <NavButton key={i.id} item={i} current={i.id === entry} />
          ))}
          {found.about ? (
            <>
              <Divider />
              <NavButton item={ABOUT_NAV_ITEM} current={entry === ABOUT_NAV_ITEM.id} />
            </>
          ) : null}
          {none ? <div className="px-3 py-2 text-[12px] text-fg-mute">No matching settings</div> : null}
        </div>
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex h-14 shrink-0 items-center justify-between border-b border-border/10 px-6">
          <h1 className="text-[15px] font-semibold">{headerTitle(entry)}</h1>
          <IconButton tooltip="Close settings (Esc)" onClick={closeInternalPage}>
            <X size={16} />
          </IconButton>
        </header>
        <div className={cn("min-h-0 flex-1", fills ? "flex flex-col" : "overflow-y-auto")}>
          <div className={cn("mx-auto w-full max-w-[760px] px-6 py-5", fills && "flex min-h-0 flex-1 flex-col")}>
            <Fragment key={entry}>
              <EntryView entry={entry} />
            </Fragment>
          </div>
        </div>
      </div>
    </div>
  );
}
