// Shapes drawn over a screenshot, and how they are painted, all in picture pixels.

export const SCREENSHOT_TOOLS = [
  { id: "pen", label: "Draw" },
  { id: "arrow", label: "Arrow" },
  { id: "rect", label: "Rectangle" },
  { id: "ellipse", label: "Ellipse" },
  { id: "text", label: "Text" },
  { id: "blur", label: "Blur" },
  { id: "crop", label: "Crop" },
] as const;

export type ScreenshotTool = (typeof SCREENSHOT_TOOLS)[number]["id"];

export const SCREENSHOT_COLORS = [
  "#ff3b30", "#ff9500", "#ffcc00", "#34c759", "#5ac8fa", "#007aff", "#af52de", "#ffffff", "#000000",
] as const;

export interface Point {
  x: number;
  y: number;
}

export interface Shape {
  tool: ScreenshotTool;
  color: string;
  size: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  points?: Point[];
  text?: string;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

const CROP_MIN = 8;
const BLUR_MIN = 4;
const BLUR_BLOCK = 12;

export function normalized(s: Pick<Shape, "x1" | "y1" | "x2" | "y2">): Rect {
  return { x: Math.min(s.x1, s.x2), y: Math.min(s.y1, s.y2), w: Math.abs(s.x2 - s.x1), h: Math.abs(s.y2 - s.y1) };
}

/** The crop a finished crop drag makes, or null when it was too small to mean one. */
export function cropOf(shape: Shape): Rect | null {
  const r = normalized(shape);
  return r.w > CROP_MIN && r.h > CROP_MIN ? r : null;
}

/** Shown size: fits the area, never enlarged, each side rounded down. */
export function fitSize(natural: { w: number; h: number }, area: { w: number; h: number }): { w: number; h: number } {
  if (natural.w <= 0 || natural.h <= 0) return { w: 0, h: 0 };
  const scale = Math.min(area.w / natural.w, area.h / natural.h, 1);
  return { w: Math.floor(natural.w * scale), h: Math.floor(natural.h * scale) };
}

/** A pointer position on the shown canvas in picture pixels. */
export function toPicture(
  client: Point,
  shown: { left: number; top: number; width: number; height: number },
  picture: { width: number; height: number },
): Point {
  return {
    x: (client.x - shown.left) * (picture.width / shown.width),
    y: (client.y - shown.top) * (picture.height / shown.height),
  };
}

export const TEXT_FAMILY = 'Inter, "Segoe UI", system-ui, sans-serif';
export const textFont = (size: number) => `${Math.max(14, size * 6)}px ${TEXT_FAMILY}`;

type Context = CanvasRenderingContext2D;
type Picture = CanvasImageSource & { width: number; height: number };

function drawShape(ctx: Context, s: Shape): void {
  ctx.strokeStyle = s.color;
  ctx.fillStyle = s.color;
  ctx.lineWidth = s.size;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  switch (s.tool) {
    case "pen": {
      const pts = s.points ?? [];
      if (pts.length < 2) return;
      ctx.beginPath();
      ctx.moveTo(pts[0]!.x, pts[0]!.y);
      for (const p of pts.slice(1)) ctx.lineTo(p.x, p.y);
      ctx.stroke();
      return;
    }
    case "arrow": {
      ctx.beginPath();
      ctx.moveTo(s.x1, s.y1);
      ctx.lineTo(s.x2, s.y2);
      ctx.stroke();
      const angle = Math.atan2(s.y2 - s.y1, s.x2 - s.x1);
      const head = Math.max(10, 3 * s.size);
      ctx.beginPath();
      ctx.moveTo(s.x2, s.y2);
      for (const side of [-1, 1])
        ctx.lineTo(s.x2 - head * Math.cos(angle + (side * Math.PI) / 6), s.y2 - head * Math.sin(angle + (side * Math.PI) / 6));
      ctx.closePath();
      ctx.fill();
      return;
    }
    case "rect": {
      const r = normalized(s);
      ctx.strokeRect(r.x, r.y, r.w, r.h);
      return;
    }
    case "ellipse": {
      const r = normalized(s);
      ctx.beginPath();
      ctx.ellipse(r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, 0, 0, Math.PI * 2);
      ctx.stroke();
      return;
    }
    case "text": {
      if (!s.text) return;
      ctx.font = textFont(s.size);
      ctx.textBaseline = "top";
      ctx.fillText(s.text, s.x1, s.y1);
      return;
    }
    case "blur": {
      const r = normalized(s);
      if (r.w <= BLUR_MIN || r.h <= BLUR_MIN) return;
      // Shrink the region as drawn so far and blow it back up, both without smoothing.
      const small = document.createElement("canvas");
      small.width = Math.max(1, Math.floor(r.w / BLUR_BLOCK));
      small.height = Math.max(1, Math.floor(r.h / BLUR_BLOCK));
      const sctx = small.getContext("2d");
      if (!sctx) return;
      sctx.imageSmoothingEnabled = false;
      sctx.drawImage(ctx.canvas, r.x, r.y, r.w, r.h, 0, 0, small.width, small.height);
      const smoothing = ctx.imageSmoothingEnabled;
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(small, 0, 0, small.width, small.height, r.x, r.y, r.w, r.h);
      ctx.imageSmoothingEnabled = smoothing;
      return;
    }
    case "crop":
      return;
  }
}

export function renderScreenshot(
  ctx: Context,
  picture: Picture,
  shapes: Shape[],
  drawing: Shape | null,
  crop: Rect | null,
): void {
  const { width, height } = ctx.canvas;
  ctx.save();
  ctx.clearRect(0, 0, width, height);
  ctx.drawImage(picture, 0, 0, width, height);
  for (const s of drawing ? [...shapes, drawing] : shapes) {
    ctx.save();
    drawShape(ctx, s);
    ctx.restore();
  }
  if (drawing?.tool === "crop") crop = normalized(drawing);
  if (crop) {
    // One even-odd path: bands meeting at fractional edges would leave seams.
    ctx.fillStyle = "rgba(0, 0, 0, 0.45)";
    ctx.beginPath();
    ctx.rect(0, 0, width, height);
    ctx.rect(crop.x, crop.y, crop.w, crop.h);
    ctx.fill("evenodd");
    ctx.strokeStyle = "#00cc44";
    ctx.lineWidth = 2;
    ctx.setLineDash([8, 6]);
    ctx.strokeRect(crop.x, crop.y, crop.w, crop.h);
  }
  ctx.restore();
}

/** The finished picture as a PNG data URL: the drawings, cut to the crop when there is one. */
export function finishedPicture(canvas: HTMLCanvasElement, picture: Picture, shapes: Shape[], crop: Rect | null): string {
  if (!crop) return canvas.toDataURL("image/png");
  const full = document.createElement("canvas");
  full.width = canvas.width;
  full.height = canvas.height;
  const fctx = full.getContext("2d")!;
  renderScreenshot(fctx, picture, shapes, null, null);
  const out = document.createElement("canvas");
  out.width = Math.round(crop.w);
  out.height = Math.round(crop.h);
  out.getContext("2d")!.drawImage(full, crop.x, crop.y, crop.w, crop.h, 0, 0, out.width, out.height);
  return out.toDataURL("image/png");
}
