import { useEffect, useState } from "react";
import { Blocks, Bookmark, Download, Globe, History, Settings, VenetianMask } from "lucide-react";
import type { Workspace } from "../bridge/types";
import { nameInitials } from "../format";
import { internalPageKind, internalPageOf } from "../internalPages";
import { cn } from "./cn";

const PAGE_ICONS = {
  downloads: Download,
  history: History,
  bookmarks: Bookmark,
  extensions: Blocks,
  settings: Settings,
} as const;

function originIcon(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const u = new URL(url);
    return u.protocol === "http:" || u.protocol === "https:" ? `${u.origin}/favicon.ico` : null;
  } catch {
    return null;
  }
}

export interface SiteIconProps {
  favicon?: string | null;
  url?: string | null;
  loading?: boolean;
  boxClass?: string;
  globeSize?: number;
  dotClass?: string;
}

/** A tab's picture: internal page icon, loading dot, favicon, the site's own icon, else a globe. */
export function SiteIcon({ favicon, url, loading, boxClass = "h-3.5 w-3.5", globeSize = 14, dotClass = "h-2.5 w-2.5" }: SiteIconProps) {
  const [failed, setFailed] = useState<string[]>([]);
  useEffect(() => setFailed([]), [favicon, url]);

  const page = internalPageOf(url);
  let content;
  if (page !== null) {
    const Icon = PAGE_ICONS[internalPageKind(page)];
    content = <Icon size={globeSize} strokeWidth={1.9} className="text-fg-dim" />;
  } else if (loading) {
    content = <span className={cn("breathing-dot", dotClass)} />;
  } else {
    const fromOrigin = originIcon(url);
    const candidates = [favicon, fromOrigin !== favicon ? fromOrigin : null].filter(
      (c): c is string => !!c && !failed.includes(c),
    );
    const src = candidates[0];
    content = src ? (
      <img
        src={src}
        alt=""
        draggable={false}
        className="pointer-events-none h-full w-full object-contain"
        onError={() => setFailed((f) => [...f, src])}
      />
    ) : (
      <Globe size={globeSize} strokeWidth={1.75} className="text-fg-mute" />
    );
  }
  return <span className={cn("inline-flex shrink-0 items-center justify-center", boxClass)}>{content}</span>;
}

export function OriginFavicon({ url, size, plain = false }: { url: string; size: number; plain?: boolean }) {
  const [failed, setFailed] = useState(false);
  let origin: string | null = null;
  try {
    origin = new URL(url).origin;
  } catch {
    origin = null;
  }
  if (plain || failed || !origin || origin === "null") {
    return <Globe size={size} strokeWidth={1.75} className="text-fg-mute" />;
  }
  return (
    <img
      src={`${origin}/favicon.ico`}
      alt=""
      loading="lazy"
      width={size}
      height={size}
      draggable={false}
      className="pointer-events-none rounded-sm"
      onError={() => setFailed(true)}
    />
  );
}

export function WorkspaceAvatar({ workspace, size, className }: { workspace: Workspace; size: number; className?: string }) {
  const picture = workspace.avatar || workspace.linkedProfile?.accountAvatar || null;
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [picture]);
  const box = { width: size, height: size };
  if (workspace.incognito) {
    return (
      <span style={box} className={cn("inline-flex shrink-0 items-center justify-center rounded-full bg-purple-500/25 text-purple-300", className)}>
        <VenetianMask size={Math.round(size * 0.62)} />
      </span>
    );
  }
  if (picture && !failed) {
    return (
      <img
        src={picture}
        alt=""
        style={box}
        draggable={false}
        className={cn("shrink-0 rounded-full object-cover", className)}
        onError={() => setFailed(true)}
      />
    );
  }
  return (
    <span
      style={{ ...box, background: workspace.color, fontSize: Math.max(8, Math.round(size * 0.4)) }}
      className={cn("inline-flex shrink-0 items-center justify-center rounded-full font-semibold text-white", className)}
    >
      {nameInitials(workspace.name)}
    </span>
  );
}

/** The centred square of a picture as a 128 × 128 WebP data URL, or null. */
export function cropPicture(src: string): Promise<string | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      const side = Math.min(img.naturalWidth, img.naturalHeight);
      if (!side) return resolve(null);
      const canvas = document.createElement("canvas");
      canvas.width = 128;
      canvas.height = 128;
      const ctx = canvas.getContext("2d");
      if (!ctx) return resolve(null);
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = "high";
      ctx.drawImage(img, (img.naturalWidth - side) / 2, (img.naturalHeight - side) / 2, side, side, 0, 0, 128, 128);
      resolve(canvas.toDataURL("image/webp", 0.9));
    };
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

/** Lets the user choose a picture file and answers it cropped; a cancelled chooser answers nothing. */
export function pickPicture(): Promise<string | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = "image/png,image/jpeg,image/webp,image/gif,image/bmp";
    input.onchange = () => {
      const file = input.files?.[0];
      if (!file) return resolve(null);
      const url = URL.createObjectURL(file);
      cropPicture(url)
        .then(resolve)
        .finally(() => URL.revokeObjectURL(url));
    };
    input.click();
  });
}
