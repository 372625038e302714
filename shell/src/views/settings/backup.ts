// The texts the backup panel shows for the native side's answers.

interface Counts {
  workspaces?: number;
  bookmarks?: number;
  history?: number;
  tabs?: number;
}

export interface BackupAnswer {
  ok?: boolean;
  path?: string;
  canceled?: boolean;
  error?: string;
  imported?: Counts;
}

export interface PanelTexts {
  success: string;
  error: string;
}

export function exportTexts(answer: BackupAnswer | null | undefined): PanelTexts {
  if (answer?.ok && answer.path) return { success: `Saved to ${answer.path}`, error: "" };
  if (!answer || answer.canceled || typeof answer.error !== "string") return { success: "", error: "" };
  return { success: "", error: answer.error };
}

const PARTS: readonly (readonly [keyof Counts, string])[] = [
  ["workspaces", " workspace"],
  ["bookmarks", " bookmark"],
  ["history", " history item"],
  ["tabs", " tab"],
];

export function restoredText(counts: Counts): string {
  const parts = PARTS.flatMap(([key, word]) => {
    const n = counts[key] ?? 0;
    return n > 0 ? [`${n}${word}${n === 1 ? "" : "s"}`] : [];
  });
  return parts.length === 0 ? "Backup restored." : `Restored ${parts.join(", ")}.`;
}

export function restoreTexts(answer: BackupAnswer | null | undefined): PanelTexts {
  if (answer?.ok && answer.imported) return { success: restoredText(answer.imported), error: "" };
  if (!answer || answer.canceled || typeof answer.error !== "string") return { success: "", error: "" };
  return { success: "", error: answer.error };
}
