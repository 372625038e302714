// Video blocking and SponsorBlock choices: the tables and the summary the rows show.
import type { Settings } from "../../bridge/types";

export const VIDEO_PRESET_LABELS: readonly (readonly [string, string])[] = [
  ["facebook", "Facebook"],
  ["instagram", "Instagram"],
  ["tiktok", "TikTok"],
  ["youtube", "YouTube"],
  ["x", "X (Twitter)"],
];

export const DEFAULT_VIDEO_PRESETS: Readonly<Record<string, boolean>> = {
  facebook: true,
  instagram: false,
  tiktok: false,
  youtube: false,
  x: false,
};

// The same lists as the native side's presets, which decide what is blocked.
export const VIDEO_SITE_PRESETS: Readonly<Record<string, readonly string[]>> = {
  facebook: ["facebook.com", "fb.com", "fbcdn.net", "fb.watch"],
  instagram: ["instagram.com", "cdninstagram.com"],
  tiktok: ["tiktok.com", "tiktokcdn.com", "tiktokcdn-us.com"],
  youtube: ["youtube.com", "youtu.be", "googlevideo.com", "ytimg.com"],
  x: ["twitter.com", "x.com", "twimg.com"],
};

export const SPONSORBLOCK_CATEGORY_LABELS: readonly (readonly [string, string])[] = [
  ["sponsor", "Sponsor"],
  ["intro", "Intro"],
  ["outro", "Outro / credits"],
  ["interaction", "Subscribe reminder"],
  ["selfpromo", "Self-promo"],
  ["music_offtopic", "Off-topic music"],
  ["preview", "Preview / recap"],
  ["filler", "Filler / tangent"],
];

export const DEFAULT_SPONSORBLOCK_CATEGORIES: readonly string[] = SPONSORBLOCK_CATEGORY_LABELS.slice(0, 6).map(([k]) => k);

const MODE_NAMES: Readonly<Record<string, string>> = {
  off: "Off",
  presets: "Presets",
  custom: "Custom",
  everywhere: "All sites",
};

/** Lower-case host names, one per line or entry, without scheme, path or "www.", each once. */
export function normalizeHostList(input: string | readonly unknown[] | null | undefined): string[] {
  const entries = typeof input === "string" ? input.split(/\r?\n/) : Array.isArray(input) ? input : [];
  const out: string[] = [];
  for (const entry of entries) {
    if (typeof entry !== "string") continue;
    let host = entry.trim().toLowerCase();
    if (host) {
      host = host.replace(/^https?:\/\//, "");
      const slash = host.indexOf("/");
      if (slash >= 0) host = host.slice(0, slash);
      host = host.replace(/^www\./, "");
    }
    if (host && !out.includes(host)) out.push(host);
  }
  return out;
}

export function siteBlockMode(settings: Settings): string {
  const mode = settings.videoSiteBlockMode;
  return typeof mode === "string" ? mode : "presets";
}

export function currentPresets(settings: Settings): Record<string, boolean> {
  const stored = settings.videoBlockPresets;
  if (stored && typeof stored === "object" && !Array.isArray(stored)) return { ...(stored as Record<string, boolean>) };
  return { ...DEFAULT_VIDEO_PRESETS };
}

export function videoBlockedHosts(settings: Settings): string[] {
  const mode = siteBlockMode(settings);
  if (mode === "off") return [];
  if (mode === "everywhere") return ["*"];
  if (mode === "custom") return normalizeHostList(settings.videoBlockCustomHosts as unknown[]);
  const presets = currentPresets(settings);
  const out: string[] = [];
  for (const [platform] of VIDEO_PRESET_LABELS) {
    if (presets[platform] !== true) continue;
    for (const host of VIDEO_SITE_PRESETS[platform] ?? []) if (!out.includes(host)) out.push(host);
  }
  return out;
}

export function autoplayBlocked(settings: Settings): boolean {
  return settings.videoAutoplayMode !== "allow";
}

/** The muted line under the rows; null while the mode is "off". */
export function videoBlockSummary(settings: Settings): string | null {
  const mode = siteBlockMode(settings);
  if (mode === "off") return null;
  let text = MODE_NAMES[mode] ?? mode;
  if (mode === "everywhere") {
    text += " · all sites";
  } else {
    const hosts = videoBlockedHosts(settings);
    if (hosts.length > 0) {
      text += ` · ${hosts.slice(0, 5).join(", ")}`;
      if (hosts.length > 5) text += ` +${hosts.length - 5}`;
    }
  }
  return `${text} · Autoplay ${autoplayBlocked(settings) ? "blocked" : "allowed"}`;
}

export function shownCategories(settings: Settings): readonly string[] {
  const stored = settings.sponsorBlockCategories;
  return Array.isArray(stored) && stored.length > 0 ? (stored as string[]) : DEFAULT_SPONSORBLOCK_CATEGORIES;
}

/** The list written when a category chip is switched to `on`. */
export function toggledCategories(settings: Settings, category: string, on: boolean): string[] {
  const stored = settings.sponsorBlockCategories;
  const base = stored == null ? [...DEFAULT_SPONSORBLOCK_CATEGORIES] : Array.isArray(stored) ? (stored as string[]).slice() : [];
  if (on) return base.includes(category) ? base : [...base, category];
  return base.filter((c) => c !== category);
}
