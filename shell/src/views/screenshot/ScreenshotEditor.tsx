import {
  ArrowUpRight, Check, Circle, Copy, Crop, Droplets, Pencil, Save, Square, Type, Undo2, X,
} from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type ReactNode } from "react";
import { errorText } from "../../bridge/transport";
import { cn } from "../../controls/cn";
import { ColorSwatches } from "../../controls/ColorSwatches";
import { Button, IconButton } from "../../controls/controls";
import {
  SCREENSHOT_COLORS,
  SCREENSHOT_TOOLS,
  cropOf,
  finishedPicture,
  fitSize,
  renderScreenshot,
  TEXT_FAMILY,
  toPicture,
  type Point,
  type Rect,
  type ScreenshotTool,
  type Shape,
} from "./screenshotModel";

const TOOL_ICONS: Record<ScreenshotTool, ReactNode> = {
  pen: <Pencil size={15} />,
  arrow: <ArrowUpRight size={15} />,
  rect: <Square size={15} />,
  ellipse: <Circle size={15} />,
  text: <Type size={15} />,
  blur: <Droplets size={15} />,
  crop: <Crop size={15} />,
};
const MARGIN = 24;
const COPIED_MS = 2200;

const svgCursor = (svg: string, x: number, y: number) =>
  `url("data:image/svg+xml,${encodeURIComponent(svg)}") ${x} ${y}, crosshair`;
function cursorFor(tool: ScreenshotTool, color: string): string {
  if (tool === "text") return "text";
  if (tool === "pen")
    return svgCursor(
      `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><path d="M2 18l2-6L14 2l4 4L8 16z" fill="${color}" stroke="white" stroke-width="1.5"/></svg>`,
      2, 18,
    );
  if (tool === "blur")
    return svgCursor(
      `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><path d="M10 2C7 7 5 9.5 5 12.5a5 5 0 0 0 10 0C15 9.5 13 7 10 2z" fill="#888" stroke="white" stroke-width="1.5"/></svg>`,
      10, 10,
    );
  return "crosshair";
}

interface TextEntry {
  at: Point; // picture pixels
  screen: Point; // relative to the canvas box, for the input's place
  text: string;
}

export function ScreenshotEditor({ dataUrl, onClose }: { dataUrl: string; onClose: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const [picture, setPicture] = useState<HTMLImageElement | null>(null);
  const [shown, setShown] = useState({ w: 0, h: 0 });
  const [tool, setTool] = useState<ScreenshotTool>("pen");
  const [color, setColor] = useState<string>(SCREENSHOT_COLORS[0]);
  const [size, setSize] = useState(3);
  const [shapes, setShapes] = useState<Shape[]>([]);
  const drawing = useRef<Shape | null>(null);
  const [crop, setCrop] = useState<Rect | null>(null);
  const [entry, setEntryState] = useState<TextEntry | null>(null);
  // The input's blur may come after Escape closed it: it reads this, not a stale entry.
  const entryRef = useRef<TextEntry | null>(null);
  const setEntry = (next: TextEntry | null) => {
    entryRef.current = next;
    setEntryState(next);
  };
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState("");
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    let live = true;
    const img = new Image();
    img.onload = () => live && setPicture(img);
    img.onerror = () => live && setStatus("Could not load the screenshot");
    img.src = dataUrl;
    return () => {
      live = false;
    };
  }, [dataUrl]);

  const redraw = useCallback(() => {
    const c = canvas.current;
    const ctx = c?.getContext("2d");
    if (c && ctx && picture) renderScreenshot(ctx, picture, shapes, drawing.current, crop);
  }, [picture, shapes, crop]);

  useLayoutEffect(() => {
    const c = canvas.current;
    if (!c || !picture) return;
    if (c.width !== picture.naturalWidth || c.height !== picture.naturalHeight) {
      c.width = picture.naturalWidth;
      c.height = picture.naturalHeight;
    }
    redraw();
  }, [picture, redraw]);

  // The fit follows the area under the toolbar.
  useEffect(() => {
    const box = area.current;
    if (!box || !picture) return;
    const fit = () =>
      setShown(
        fitSize(
          { w: picture.naturalWidth, h: picture.naturalHeight },
          { w: box.clientWidth - 2 * MARGIN, h: box.clientHeight - 2 * MARGIN },
        ),
      );
    fit();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(fit) : null;
    observer?.observe(box);
    window.addEventListener("resize", fit);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", fit);
    };
  }, [picture]);

  const undo = useCallback(() => setShapes((list) => list.slice(0, -1)), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "z") {
        e.preventDefault();
        e.stopPropagation();
        undo();
      } else if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        if (entryRef.current) setEntry(null);
        else onClose();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose, undo]);

  const pointOf = (e: { clientX: number; clientY: number }): Point => {
    const c = canvas.current!;
    const box = c.getBoundingClientRect();
    return toPicture({ x: e.clientX, y: e.clientY }, box, c);
  };

  const down = (e: PointerEvent<HTMLCanvasElement>) => {
    if (entry || !picture) return;
    const p = pointOf(e);
    if (tool === "text") {
      const box = canvas.current!.getBoundingClientRect();
      setEntry({ at: p, screen: { x: e.clientX - box.left, y: e.clientY - box.top }, text: "" });
      return;
    }
    drawing.current = { tool, color, size, x1: p.x, y1: p.y, x2: p.x, y2: p.y, ...(tool === "pen" ? { points: [p] } : {}) };
    canvas.current!.setPointerCapture?.(e.pointerId);
  };
  const move = (e: PointerEvent<HTMLCanvasElement>) => {
    const s = drawing.current;
    if (!s) return;
    const p = pointOf(e);
    if (s.tool === "pen") s.points = [...(s.points ?? []), p];
    else {
      s.x2 = p.x;
      s.y2 = p.y;
    }
    redraw();
  };
  const up = () => {
    const s = drawing.current;
    if (!s) return;
    drawing.current = null;
    if (s.tool === "crop") {
      const r = cropOf(s);
      if (r) setCrop(r);
      else redraw();
    } else setShapes((list) => [...list, s]);
  };

  const commitText = () => {
    const open = entryRef.current;
    if (!open) return;
    setEntry(null);
    if (!open.text.trim()) return;
    const { x, y } = open.at;
    setShapes((list) => [...list, { tool: "text", color, size, x1: x, y1: y, x2: x, y2: y, text: open.text }]);
  };

  const finished = () => (canvas.current && picture ? finishedPicture(canvas.current, picture, shapes, crop) : null);

  const copy = async () => {
    const png = finished();
    if (!png) return;
    setBusy(true);
    setStatus("");
    setCopied(false);
    try {
      await window.api.copyScreenshot(png);
      setStatus("Copied to clipboard");
      setCopied(true);
      window.setTimeout(() => setCopied(false), COPIED_MS);
    } catch (e) {
      console.error("[screenshot] copy failed:", errorText(e));
      setStatus("Could not copy screenshot");
    } finally {
      setBusy(false);
    }
  };
  const save = async () => {
    const png = finished();
    if (!png) return;
    setBusy(true);
    setStatus("");
    try {
      const answer = (await window.api.saveScreenshot(png)) as { saved?: boolean } | null;
      if (answer?.saved) return onClose();
      setStatus("Save cancelled");
    } catch (e) {
      console.error("[screenshot] save failed:", errorText(e));
      setStatus("Could not save screenshot");
    } finally {
      setBusy(false);
    }
  };

  const scale = picture && shown.w ? shown.w / picture.naturalWidth : 1;
  return (
    <div
      data-screenshot-editor
      className="fixed inset-0 z-[100] flex flex-col bg-bg-sunken text-fg"
      onMouseDown={(e) => e.stopPropagation()}
    >
      <div className="flex h-12 shrink-0 items-center gap-3 border-b-2 border-accent bg-bg-panel px-3">
        <div className="flex items-center gap-1" role="toolbar" aria-label="Tools">
          {SCREENSHOT_TOOLS.map((t) => (
            <IconButton
              key={t.id}
              tooltip={t.label}
              aria-pressed={tool === t.id}
              onClick={() => setTool(t.id)}
              className={cn(tool === t.id && "bg-accent text-accent-fg hover:bg-accent hover:text-accent-fg")}
            >
              {TOOL_ICONS[t.id]}
            </IconButton>
          ))}
        </div>
        <ColorSwatches
          colors={SCREENSHOT_COLORS}
          value={color}
          onChange={setColor}
          className="flex items-center gap-1.5"
          swatchClass={(c, chosen) =>
            cn(
              "h-4 w-4 rounded-full transition outline-none focus-visible:ring-2 focus-visible:ring-accent",
              c === "#ffffff" && "shadow-[inset_0_0_0_1px_rgba(0,0,0,0.35)]",
              chosen && "scale-125 ring-2 ring-fg/70",
            )
          }
        />
        <label className="flex items-center gap-2 text-[12px] text-fg-dim">
          Size
          <input
            type="range"
            min={1}
            max={12}
            step={1}
            value={size}
            onChange={(e) => setSize(Number(e.target.value))}
            className="w-24 accent-[rgb(var(--accent))]"
          />
          <span className="w-4 tabular-nums">{size}</span>
        </label>
        <div className="flex-1" />
        {status ? <span className="text-[12px] text-fg-dim" role="status">{status}</span> : null}
        <IconButton tooltip="Undo (Ctrl+Z)" disabled={shapes.length === 0} onClick={undo}>
          <Undo2 size={15} />
        </IconButton>
        {crop ? (
          <Button size="sm" variant="ghost" onClick={() => setCrop(null)}>
            Clear crop
          </Button>
        ) : null}
        <Button size="sm" disabled={busy} onClick={() => void copy()}>
          {copied ? <Check size={13} /> : <Copy size={13} />} {copied ? "Copied" : "Copy"}
        </Button>
        <Button size="sm" variant="primary" disabled={busy} onClick={() => void save()}>
          <Save size={13} /> Save
        </Button>
        <IconButton tooltip="Close (Esc)" onClick={onClose}>
          <X size={15} />
        </IconButton>
      </div>
      <div ref={area} className="relative flex min-h-0 flex-1 items-center justify-center overflow-hidden">
        <div className="relative" style={{ width: shown.w || undefined, height: shown.h || undefined }}>
          <canvas
            ref={canvas}
            data-screenshot-canvas
            onPointerDown={down}
            // Keeps the focus where it is: a press must not take it from a text entry just opened.
            onMouseDown={(e) => e.preventDefault()}
            onPointerMove={move}
            onPointerUp={up}
            onPointerLeave={up}
            className="block bg-white shadow-2xl"
            style={{ width: shown.w || undefined, height: shown.h || undefined, cursor: cursorFor(tool, color), touchAction: "none" }}
          />
          {entry ? (
            <input
              autoFocus
              aria-label="Text"
              placeholder="Type here…"
              value={entry.text}
              onChange={(e) => setEntry({ ...entry, text: e.target.value })}
              onKeyDown={(e) => {
                if (e.key === "Enter") commitText();
              }}
              onBlur={commitText}
              className="absolute min-w-[120px] border border-dashed bg-transparent px-1 outline-none"
              style={{
                left: entry.screen.x,
                top: entry.screen.y,
                color,
                borderColor: color,
                fontFamily: TEXT_FAMILY,
                fontSize: Math.max(14, size * 6) * scale,
              }}
            />
          ) : null}
        </div>
      </div>
    </div>
  );
}
