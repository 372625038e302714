// The new-tab page's search field and greeting.

export const SEARCH_ENGINE_URLS: Readonly<Record<string, string>> = {
  google: "https://www.google.com/search?q=",
  duckduckgo: "https://duckduckgo.com/?q=",
  bing: "https://www.bing.com/search?q=",
  yahoo: "https://search.yahoo.com/search?p=",
  brave: "https://search.brave.com/search?q=",
  ecosia: "https://www.ecosia.org/search?q=",
  startpage: "https://www.startpage.com/search?q=",
  yandex: "https://yandex.com/search/?text=",
};

/** The address the search field sends for typed text (already trimmed, not empty). */
export function newTabAddress(text: string, engine: unknown): string {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(text) || /^(about|chrome|file):/i.test(text)) return text;
  if (!/\s/.test(text) && (text.includes(".") || /^localhost(:\d+)?$/i.test(text))) return `https://${text}`;
  const base = SEARCH_ENGINE_URLS[String(engine)] ?? SEARCH_ENGINE_URLS.google;
  return base + encodeURIComponent(text);
}

export function greeting(hour: number): string {
  if (hour < 12) return "Good morning";
  if (hour < 17) return "Good afternoon";
  return "Good evening";
}

/** The http(s) origin of a URL with a leading "www." dropped; null for other URLs. */
export function statsOrigin(url: string | null | undefined): string | null {
  const keys = siteKeys(url);
  return keys ? keys.stats : null;
}

export interface SiteKeys {
  /** Rules and writes: the origin as parsed. */
  site: string;
  /** Counters: the origin without "www.". */
  stats: string;
  /** Cookies and the header: host and port without "www.". */
  cookieHost: string;
}

export function siteKeys(url: string | null | undefined): SiteKeys | null {
  if (!url) return null;
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return null;
  }
  if (u.protocol !== "http:" && u.protocol !== "https:") return null;
  const host = u.host.replace(/^www\./i, "");
  return { site: `${u.protocol}//${u.host}`, stats: `${u.protocol}//${host}`, cookieHost: host };
}
