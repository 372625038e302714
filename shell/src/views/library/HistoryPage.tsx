import { useEffect, useMemo, useState } from "react";
import { Clock, Trash2 } from "lucide-react";
import type { HistoryEntry } from "../../bridge/types";
import { EmptyState, IconButton, Input, SectionHeader } from "../../controls/controls";
import { VirtualList } from "../../controls/VirtualList";
import { formatTimeAgo } from "../../format";
import { api, errorText, quietly } from "../../shellApi";
import { activeWorkspace, shellStore, useShell } from "../../store/shellStore";

// The most visits listHistory answers: the page shows a long history, not only
// the newest 500 that the other views keep.
export const HISTORY_PAGE_LIMIT = 5000;
const ROW_HEIGHT = 52;

export function filterHistory(list: readonly HistoryEntry[], query: string): readonly HistoryEntry[] {
  if (!query) return list;
  const q = query.toLowerCase();
  return list.filter((h) => `${h.title} ${h.url}`.toLowerCase().includes(q));
}

function useHistoryList(workspaceId: string | null): void {
  useEffect(() => {
    let current = true;
    let mine: unknown = null;
    const load = () =>
      api()
        .listHistory(workspaceId, HISTORY_PAGE_LIMIT)
        .then(
          (list) => {
            if (!current || !Array.isArray(list)) return;
            mine = list;
            shellStore.getState().setHistory(list);
          },
          (e: unknown) => console.debug("listHistory was refused:", errorText(e)),
        );
    load();
    // Others put only the newest visits into the store ("tb:history", a workspace
    // switch): the page asks for its long list again.
    const stop = shellStore.subscribe((s, before) => {
      if (s.history !== before.history && s.history !== mine && s.history.length > 0) load();
    });
    return () => {
      current = false;
      stop();
    };
  }, [workspaceId]);
}

/** The active workspace's visits, newest first. */
export function HistoryPage() {
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const history = useShell((s) => s.history);
  const [search, setSearch] = useState("");
  useHistoryList(workspaceId);
  const shown = useMemo(() => filterHistory(history, search), [history, search]);

  const clear = () => {
    api()
      .clearHistory(workspaceId)
      .then(
        () => shellStore.getState().setHistory([]),
        (e: unknown) => console.debug("clearHistory was refused:", errorText(e)),
      );
  };
  const openEntry = (url: string) => {
    if (workspaceId) quietly(api().createTab({ workspaceId, url }), "createTab");
  };

  return (
    <div data-history-page className="flex min-h-0 flex-1 flex-col gap-3">
      <SectionHeader
        title="History"
        action={
          <IconButton tooltip="Clear history" size="sm" className="hover:text-danger" onClick={clear}>
            <Trash2 size={13} />
          </IconButton>
        }
      />
      <Input aria-label="Search history" placeholder="Search history" value={search} onChange={(e) => setSearch(e.target.value)} />
      {shown.length === 0 ? (
        <div className="py-16">
          <EmptyState icon={<Clock size={28} />} title="No history yet" />
        </div>
      ) : (
        <VirtualList
          label="History"
          className="min-h-0 flex-1 rounded-xl border border-border/10 bg-bg-panel/60"
          count={shown.length}
          rowHeight={ROW_HEIGHT}
          rowKey={(i) => shown[i]!.id}
          renderRow={(i) => {
            const h = shown[i]!;
            return (
              <button
                type="button"
                title={h.url}
                data-history-row
                onClick={() => openEntry(h.url)}
                className="no-drag flex h-full w-full flex-col justify-center border-b border-border/10 px-4 text-left hover:bg-bg-raised"
              >
                <span className="truncate text-[12.5px]">{h.title || h.url}</span>
                <span className="truncate text-[10.5px] text-fg-mute">
                  {formatTimeAgo(h.visitedAt)} • {h.url}
                </span>
              </button>
            );
          }}
        />
      )}
    </div>
  );
}
