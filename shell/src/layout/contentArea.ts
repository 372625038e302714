// The native content webviews lie over the page's content area. The page tells
// the native side where that area is and where its own popups cut holes in it.
import { api, quietly } from "../shellApi";
import { dispatchPageEvent, PAGE_EVENTS } from "../pageEvents";
import type { ContentRect } from "../bridge/types";

const frame = (run: () => void) => window.requestAnimationFrame(() => run());

export function afterFrames(count: number, run: () => void): void {
  if (count <= 0) run();
  else frame(() => afterFrames(count - 1, run));
}

export function contentAreaElement(): HTMLElement | null {
  return document.querySelector<HTMLElement>("[data-content-area]");
}

function roundedRect(el: Element): ContentRect {
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
}

function sendBounds(rect: ContentRect): void {
  // Refused while the area measures empty (hidden); the next trigger sends again.
  quietly(api().setContentBounds(rect), "setContentBounds");
}

/** Measures the content area and sends it, then the clip holes. */
export function sendContentBounds(): void {
  const el = contentAreaElement();
  if (!el) return;
  sendBounds(roundedRect(el));
  updateContentClip();
}

/** Now, and on each of the next two animation frames. */
export function measureContentSoon(): void {
  sendContentBounds();
  afterFrames(1, sendContentBounds);
  afterFrames(2, sendContentBounds);
}

// While the tab rail slides, the content keeps the wider of the two widths.
let contentSlideWidth = 0;
let slideTimer: ReturnType<typeof setTimeout> | null = null;

export function slideWidth(): number {
  return contentSlideWidth;
}

/** Starts (or extends) a slide towards a rail of the given width. */
export function beginContentSlide(newRailWidth: number): void {
  const el = contentAreaElement();
  const present = el ? el.getBoundingClientRect().width : 0;
  contentSlideWidth = Math.round(Math.max(contentSlideWidth, present, window.innerWidth - newRailWidth));
  if (slideTimer) clearTimeout(slideTimer);
  slideTimer = setTimeout(() => {
    slideTimer = null;
    contentSlideWidth = 0;
    dispatchPageEvent(PAGE_EVENTS.slideEnd);
  }, 230);
}

/** The root's measurement: the slide width while sliding; `clip` false only for the very first one. */
export function sendRootContentBounds(clip = true): void {
  const el = contentAreaElement();
  if (!el) return;
  const rect = roundedRect(el);
  sendBounds(contentSlideWidth !== 0 ? { ...rect, width: contentSlideWidth, sliding: true } : rect);
  if (clip) updateContentClip();
}

// --- clip holes -------------------------------------------------------------

function holeOf(el: Element): ContentRect | null {
  const r = el.getBoundingClientRect();
  if (!(r.width > 0 && r.height > 0)) return null;
  const width = Math.round(r.width);
  const height = Math.round(r.height);
  const read = Number.parseFloat(getComputedStyle(el).borderTopLeftRadius);
  // Rounded first, then held to half the rounded sides: the native side cuts whole pixels.
  const radius = Math.min(Math.round(Number.isFinite(read) ? read : 0), Math.floor(width / 2), Math.floor(height / 2));
  return { x: Math.round(r.left), y: Math.round(r.top), width, height, radius };
}

/** The rectangles the native side must cut out of the content webviews. */
export function collectClipRects(): ContentRect[] {
  const holes: ContentRect[] = [];
  const seen = new Set<Element>();
  const add = (el: Element) => {
    if (seen.has(el)) return;
    seen.add(el);
    const hole = holeOf(el);
    if (hole) holes.push(hole);
  };
  const examine = (el: Element, depth: number) => {
    const r = el.getBoundingClientRect();
    const empty = !(r.width > 0 && r.height > 0);
    const fullWindow = r.width >= window.innerWidth * 0.9 && r.height >= window.innerHeight * 0.9;
    if (empty || fullWindow) {
      if (depth < 4) for (const child of el.children) examine(child, depth + 1);
    } else {
      add(el);
    }
  };
  for (const child of document.body.children) {
    if (child.id === "root" || child.tagName === "SCRIPT" || child.tagName === "STYLE") continue;
    examine(child, 0);
  }
  for (const el of document.querySelectorAll("[data-site-controls], [data-native-hole]")) add(el);
  return holes;
}

let lastClipText = "";
let latestHoles: ContentRect[] = [];
let sentHoles: ContentRect[] = [];

const inside = (a: ContentRect, b: ContentRect) =>
  a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;

function sendLatestHoles(): void {
  if (latestHoles === sentHoles) return;
  sentHoles = latestHoles;
  quietly(api().setContentClip(sentHoles.length ? sentHoles : null), "setContentClip");
}

/**
 * Sends the hole list when it changed: at once when it only shrank, else once the popups it
 * adds are painted. `framePainting` says that the call runs in an animation frame's callback,
 * whose frame paints what is laid out now.
 */
function refreshClip(framePainting: boolean): void {
  const holes = collectClipRects();
  const text = JSON.stringify(holes);
  if (text === lastClipText) return;
  lastClipText = text;
  latestHoles = holes;
  // A shrinking hole shows nothing that is not drawn yet; a growing one waits for the paint, and
  // no longer: until it is cut the popup is drawn under the web page, and the next frames can be
  // slow ones (the glass blurring its picture).
  if (holes.every((h) => sentHoles.some((s) => inside(h, s)))) sendLatestHoles();
  else if (framePainting) setTimeout(sendLatestHoles, 0);
  else afterFrames(1, () => setTimeout(sendLatestHoles, 0));
}

/** Sends the hole list when it changed: at once when it only shrank, else once the next frame is painted. */
export function updateContentClip(): void {
  refreshClip(false);
}

/** Watches the page for popups coming and going; returns the function that stops watching. */
export function watchContentClip(): () => void {
  let pending: number | null = null;
  const schedule = () => {
    if (pending !== null) return;
    pending = window.requestAnimationFrame(() => {
      pending = null;
      refreshClip(true);
    });
  };
  const observer = new MutationObserver((records) => {
    if (sentHoles.length > 0 && records.some((r) => r.removedNodes.length > 0)) updateContentClip();
    schedule();
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["style", "class"] });
  window.addEventListener("resize", schedule);
  return () => {
    observer.disconnect();
    window.removeEventListener("resize", schedule);
    if (pending !== null) window.cancelAnimationFrame(pending);
    pending = null;
  };
}

/** Forgets what was sent; for tests that start from a fresh page. */
export function resetContentClipState(): void {
  lastClipText = "";
  latestHoles = [];
  sentHoles = [];
  contentSlideWidth = 0;
  if (slideTimer) clearTimeout(slideTimer);
  slideTimer = null;
}
