import { useEffect, useMemo, useRef, useState } from "react";
import { Clock, Trash2 } from "lucide-react";
import type { HistoryEntry } from "../../bridge/types";
import { EmptyState, IconButton, Input, SectionHeader } from "../../controls/controls";
import { VirtualList } from "../../controls/VirtualList";
import { formatTimeAgo } from "../../format";
import { api, errorText, quietly } from "../../shellApi";
import { activeWorkspace, shellStore, useShell } from "../../store/shellStore";

// The visits the page asks for: when shown and when the active workspace changes.
export const HISTORY_PAGE_LIMIT = 500;
const ROW_HEIGHT = 52;

export function filterHistory(list: readonly HistoryEntry[], query: string): readonly HistoryEntry[] {
  if (!query) return list;
  const q = query.toLowerCase();
  return list.filter((h) => `${h.title} ${h.url}`.toLowerCase().includes(q));
}

/** Loads the workspace's visits into the store; the returned call drops an answer still on its way. */
function useHistoryList(workspaceId: string | null): () => void {
  const asked = useRef(0);
  const dropPending = () => {
    asked.current++;
  };
  useEffect(() => {
    const mine = ++asked.current;
    api()
      .listHistory(workspaceId, HISTORY_PAGE_LIMIT)
      .then(
        (list) => {
          if (asked.current === mine && Array.isArray(list)) shellStore.getState().setHistory(list);
        },
        (e: unknown) => console.debug("listHistory was refused:", errorText(e)),
      );
    return dropPending;
  }, [workspaceId]);
  return dropPending;
}

/** The active workspace's visits, newest first. */
export function HistoryPage() {
  const workspaceId = useShell((s) => activeWorkspace(s)?.id ?? null);
  const history = useShell((s) => s.history);
  const [search, setSearch] = useState("");
  const dropPendingList = useHistoryList(workspaceId);
  const shown = useMemo(() => filterHistory(history, search), [history, search]);

  const clear = () => {
    // A list asked for before the clear must not bring the old visits back.
    dropPendingList();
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
