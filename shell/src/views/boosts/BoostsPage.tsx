import { Plus, Trash2, WandSparkles } from "lucide-react";
import { useEffect, useState } from "react";
import { cn } from "../../controls/cn";
import { EmptyState, IconButton, SectionHeader, ToggleSwitch } from "../../controls/controls";
import { errorText } from "../../shellApi";
import { BoostEditor } from "./BoostEditor";
import type { Boost } from "./keyCombo";

const NEW_BOOST: Boost = { enabled: true, css: "", js: "", shortcuts: [] };

export function BoostsPage() {
  const [boosts, setBoosts] = useState<Boost[]>([]);
  // null: no editor; NEW_BOOST-shaped without id: a new one; else the listed boost.
  const [editing, setEditing] = useState<Boost | null>(null);
  // Why the last save, switch or delete was refused; the editor stays open meanwhile.
  const [problem, setProblem] = useState("");
  const refused = (what: string) => (e: unknown) => setProblem(`Couldn't ${what} the boost: ${errorText(e)}`);

  useEffect(() => {
    let live = true;
    void window.api.listBoosts().then(
      (list) => live && Array.isArray(list) && setBoosts(list as Boost[]),
      (e: unknown) => console.error("[boosts] failed to list boosts", e),
    );
    return () => {
      live = false;
    };
  }, []);

  const save = async (boost: Boost) => {
    let stored: Boost;
    setProblem("");
    try {
      stored = (await window.api.saveBoost({
        id: boost.id,
        origin: boost.origin ?? "*",
        label: boost.label,
        css: boost.css ?? "",
        js: boost.js ?? "",
        shortcuts: boost.shortcuts ?? [],
        enabled: boost.enabled ?? true,
      })) as Boost;
    } catch (e) {
      refused("save")(e);
      return;
    }
    if (!stored) return;
    setBoosts((list) =>
      list.some((b) => b.id === stored.id) ? list.map((b) => (b.id === stored.id ? stored : b)) : [...list, stored],
    );
    setEditing(null);
  };
  const toggle = (boost: Boost, on: boolean) => {
    setProblem("");
    return window.api.toggleBoost(boost.id!, on).then(
      () => setBoosts((list) => list.map((b) => (b.id === boost.id ? { ...b, enabled: on } : b))),
      refused("switch"),
    );
  };
  const remove = (boost: Boost) => {
    setProblem("");
    return window.api.deleteBoost(boost.id!).then(() => setBoosts((list) => list.filter((b) => b.id !== boost.id)), refused("delete"));
  };

  const editor = (boost: Boost) => (
    <BoostEditor boost={boost} onSave={(b) => void save(b)} onCancel={() => setEditing(null)} />
  );
  const creating = editing !== null && editing.id === undefined;

  return (
    <div className="flex flex-col gap-3">
      <SectionHeader
        title="Boosts"
        action={
          <IconButton tooltip="New boost" onClick={() => setEditing({ ...NEW_BOOST })}>
            <Plus size={15} />
          </IconButton>
        }
      />
      {problem ? (
        <p role="alert" className="text-[11.5px] text-danger">
          {problem}
        </p>
      ) : null}
      {creating ? <div className="rounded-lg border border-border/10 bg-bg-raised/40">{editor(editing)}</div> : null}
      {boosts.length === 0 && !creating ? (
        <div className="py-10">
          <EmptyState
            icon={<WandSparkles size={22} />}
            title="No boosts yet"
            hint="Change how a site looks and works, and add your own keyboard shortcuts. Click + to create one."
          />
        </div>
      ) : boosts.length ? (
        <div className="divide-y divide-border/10 rounded-lg border border-border/10">
          {boosts.map((b) =>
            editing?.id !== undefined && editing.id === b.id ? (
              <div key={b.id}>{editor(b)}</div>
            ) : (
              <BoostRow
                key={b.id}
                boost={b}
                onToggle={(on) => void toggle(b, on)}
                onEdit={() => setEditing(b)}
                onDelete={() => void remove(b)}
              />
            ),
          )}
        </div>
      ) : null}
    </div>
  );
}

interface BoostRowProps {
  boost: Boost;
  onToggle: (on: boolean) => void;
  onEdit: () => void;
  onDelete: () => void;
}

export function BoostRow({ boost, onToggle, onEdit, onDelete }: BoostRowProps) {
  const enabled = boost.enabled ?? true;
  const shortcuts = boost.shortcuts ?? [];
  const tags: { text: string; title?: string }[] = [];
  if (boost.css?.trim()) tags.push({ text: "CSS" });
  if (shortcuts.length)
    tags.push({
      text: shortcuts.length === 1 ? shortcuts[0]!.keys : `${shortcuts.length} shortcuts`,
      title: shortcuts.map((s) => s.keys).join(", "),
    });
  if (boost.js?.trim()) tags.push({ text: "JS" });

  return (
    <div className="flex items-center gap-3 px-3 py-2.5" data-boost={boost.id}>
      <ToggleSwitch on={enabled} onChange={onToggle} label={`Turn ${boost.label || boost.origin} on or off`} />
      <button type="button" onClick={onEdit} className="no-drag min-w-0 flex-1 text-left outline-none focus-visible:ring-2 focus-visible:ring-accent">
        <div className={cn("truncate text-[12.5px]", !enabled && "text-fg-mute")}>{boost.label || boost.origin}</div>
        <div className="flex items-center gap-1.5 text-[11px] text-fg-mute">
          <span className="truncate">{boost.origin}</span>
          {tags.map((t) => (
            <span key={t.text} title={t.title} className="rounded bg-bg-raised px-1.5 font-mono text-[10px]">
              {t.text}
            </span>
          ))}
        </div>
      </button>
      <IconButton tooltip="Delete" onClick={onDelete}>
        <Trash2 size={14} />
      </IconButton>
    </div>
  );
}
