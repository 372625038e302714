// What the workspace form sends: the proxy line paste, the records and the check message.
import type { Workspace } from "../../bridge/types";
import { WORKSPACE_COLORS } from "../../store/shellStore";

export const WORKSPACE_ICONS = ["briefcase", "user", "mail", "globe", "heart", "code", "beaker", "zap", "shopping", "music"] as const;

export const WORKSPACE_LOCALES = [
  "en-US", "en-GB", "en-CA", "en-AU", "en-IN", "de-DE", "de-AT", "de-CH", "fr-FR", "fr-CA", "es-ES", "es-MX",
  "it-IT", "pt-BR", "pt-PT", "nl-NL", "pl-PL", "sv-SE", "da-DK", "nb-NO", "fi-FI", "cs-CZ", "tr-TR", "ru-RU",
  "uk-UA", "ar-SA", "he-IL", "hi-IN", "bn-BD", "th-TH", "vi-VN", "id-ID", "ja-JP", "ko-KR", "zh-CN", "zh-TW",
] as const;

export const FALLBACK_TIMEZONES = [
  "America/New_York", "America/Detroit", "America/Chicago", "America/Denver", "America/Los_Angeles",
  "Europe/London", "Europe/Paris", "Europe/Berlin", "Europe/Madrid", "Asia/Dhaka", "Asia/Kolkata",
  "Asia/Singapore", "Asia/Tokyo", "Asia/Dubai", "Australia/Sydney", "Pacific/Auckland", "UTC",
] as const;

export const PROXY_PROTOCOLS = [
  { value: "socks5", label: "SOCKS5" },
  { value: "socks4", label: "SOCKS4" },
  { value: "http", label: "HTTP" },
  { value: "https", label: "HTTPS" },
] as const;

export interface FormFields {
  name: string;
  color: string;
  icon: string;
  protocol: string;
  host: string;
  port: string;
  username: string;
  password: string;
  timezone: string;
  locale: string;
  incognito: boolean;
  blockWebRTC: boolean;
  canvasNoise: boolean;
}

export function initialFields(w: Workspace | undefined, random: () => number = Math.random): FormFields {
  const p = w?.proxy ?? null;
  const tzManual = p?.timezoneManual;
  return {
    name: w?.name ?? "",
    color: w?.color ?? WORKSPACE_COLORS[Math.min(WORKSPACE_COLORS.length - 1, Math.floor(random() * WORKSPACE_COLORS.length))] ?? "#7c5cff",
    icon: w?.icon ?? "briefcase",
    protocol: p?.protocol ?? "socks5",
    host: p?.host ?? "",
    port: p && p.port ? String(p.port) : "",
    username: p?.username ?? "",
    password: p?.password ?? "",
    timezone: w?.timezone ?? (typeof tzManual === "string" ? tzManual : "") ?? "",
    locale: w?.locale ?? "",
    incognito: w?.incognito ?? false,
    blockWebRTC: w?.fingerprint?.blockWebRTC !== false,
    canvasNoise: w?.fingerprint?.canvasNoise !== false,
  };
}

export interface PastedProxy {
  protocol: string;
  host: string;
  port: string;
  username?: string;
  password?: string;
}

const SCHEME = /^(socks5|socks4|https|http):\/\//i;
const USER_AT = /^([^:@]+):([^@]*)@([^:]+):(\d+)$/;
const HOST_PORT_USER = /^([^:]+):(\d+):([^:]*):(.*)$/;
const HOST_PORT = /^([^:]+):(\d+)$/;

/** A whole proxy line split into its fields; null when it is no such line (it is pasted as typed). */
export function parseProxyLine(pasted: string, selected: string): PastedProxy | null {
  const text = pasted.trim();
  const scheme = SCHEME.exec(text);
  const protocol = scheme ? (scheme[1] ?? "").toLowerCase() : selected;
  const rest = scheme ? text.slice(scheme[0].length) : text;
  const at = (re: RegExp) => re.exec(rest)?.map((part) => part ?? "");
  let m = at(USER_AT);
  if (m) return { protocol, username: m[1]!, password: m[2]!, host: m[3]!, port: m[4]! };
  m = at(HOST_PORT_USER);
  if (m) return { protocol, host: m[1]!, port: m[2]!, username: m[3]!, password: m[4]! };
  m = at(HOST_PORT);
  if (m) return { protocol, host: m[1]!, port: m[2]! };
  return null;
}

/** The port field keeps digits only, five at most. */
export const portText = (typed: string) => typed.replace(/\D/g, "").slice(0, 5);

export interface ProxyRecord {
  protocol: string;
  host: string;
  port: number;
  username: string;
  password: string;
}

export function proxyRecord(f: FormFields): ProxyRecord | null {
  const host = f.host.trim();
  if (!host) return null;
  const port = Number.parseInt(f.port, 10);
  return { protocol: f.protocol, host, port: Number.isFinite(port) && port !== 0 ? port : 1080, username: f.username, password: f.password };
}

const orNull = (t: string) => (t.trim() ? t.trim() : null);

export function editPatch(f: FormFields) {
  return {
    name: f.name.trim(),
    color: f.color,
    icon: f.icon,
    proxy: proxyRecord(f),
    timezone: orNull(f.timezone),
    locale: orNull(f.locale),
    fingerprint: { blockWebRTC: f.blockWebRTC, canvasNoise: f.canvasNoise },
  };
}

export function createRecord(f: FormFields, avatar?: string | null) {
  const record: Record<string, unknown> = {
    name: f.name.trim(),
    color: f.color,
    icon: f.icon,
    proxy: proxyRecord(f),
    incognito: f.incognito,
    timezone: orNull(f.timezone),
    locale: orNull(f.locale),
    fingerprint: { blockWebRTC: f.blockWebRTC, canvasNoise: f.canvasNoise },
  };
  if (avatar !== undefined) record.avatar = avatar;
  return record;
}

/** What "Check Proxy" sends, or null with the refusal text shown instead. */
export function proxyCheckRequest(f: FormFields): ProxyRecord | null {
  const host = f.host.trim();
  const port = Number.parseInt(f.port, 10);
  if (!host || !Number.isFinite(port) || port === 0) return null;
  return { protocol: f.protocol, host, port, username: f.username, password: f.password };
}

export const CHECK_REFUSED = "Enter valid host and port first.";

export function checkMessage(answer: { ok?: unknown; message?: unknown; timezone?: unknown }, typedTimezone: string): string {
  const message = String(answer.message ?? "");
  if (answer.ok === true && typeof answer.timezone === "string" && answer.timezone && !typedTimezone.trim()) {
    return `${message}. Pages will use its timezone, ${answer.timezone}.`;
  }
  return message;
}

export function knownTimezones(): readonly string[] {
  try {
    const list = (Intl as { supportedValuesOf?: (k: string) => string[] }).supportedValuesOf?.("timeZone");
    if (list && list.length) return list;
  } catch {
    // an older runtime without the list
  }
  return FALLBACK_TIMEZONES;
}

export function timezoneSuggestions(all: readonly string[], typed: string): string[] {
  const q = typed.toLowerCase();
  return all.filter((z) => z.toLowerCase().includes(q)).slice(0, 200);
}
