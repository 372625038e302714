import { useEffect, useLayoutEffect, useState } from "react";
import { Info, X } from "lucide-react";
import { api } from "../shellApi";
import { updateContentClip } from "../layout/contentArea";
import { IconButton } from "../controls/controls";

export const NOTICE_MS = 4000;

/** Native notices, one at a time; a new one replaces the old and restarts the timer. */
export function NoticeToast() {
  const [notice, setNotice] = useState<{ text: string; serial: number } | null>(null);

  useEffect(() => {
    let serial = 0;
    return api().onNotice((text) => setNotice({ text: String(text), serial: ++serial }));
  }, []);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  // The toast lies over the web page: its hole must follow it.
  useLayoutEffect(() => {
    updateContentClip();
  }, [notice]);

  if (!notice) return null;
  return (
    <div
      data-native-hole
      role="status"
      className="fixed bottom-5 left-1/2 z-50 flex max-w-[460px] -translate-x-1/2 items-center gap-2.5 rounded-xl bg-bg-panel py-2 pr-2 pl-3 shadow-panel"
    >
      <Info size={16} className="shrink-0 text-accent" />
      <span className="text-[12.5px]">{notice.text}</span>
      <IconButton size="sm" tooltip="Dismiss" onClick={() => setNotice(null)}>
        <X size={14} />
      </IconButton>
    </div>
  );
}
