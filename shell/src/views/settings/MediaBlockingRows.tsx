import { useEffect, useState } from "react";
import { ToggleSwitch } from "../../controls/controls";
import { useShell } from "../../store/shellStore";
import {
  autoplayBlocked,
  currentPresets,
  normalizeHostList,
  shownCategories,
  siteBlockMode,
  SPONSORBLOCK_CATEGORY_LABELS,
  toggledCategories,
  VIDEO_PRESET_LABELS,
  videoBlockSummary,
} from "./mediaBlocking";
import { Chip, ChoiceList, SettingsRow, StackedRow, SwitchRow, unlessFalse, writeSetting } from "./rows";

const MODES = [
  ["off", "Off"],
  ["presets", "Built-in sites"],
  ["custom", "Custom domains"],
  ["everywhere", "All websites"],
] as const;

/** The last rows of the privacy card: video autoplay, video loads per site and SponsorBlock. */
export function MediaBlockingRows() {
  const settings = useShell((s) => s.state.settings);
  const mode = siteBlockMode(settings);
  const storedHosts = settings.videoBlockCustomHosts;
  const storedText = Array.isArray(storedHosts) ? storedHosts.join("\n") : "";
  const [hostsText, setHostsText] = useState(storedText);
  useEffect(() => setHostsText(storedText), [storedText]);
  const summary = videoBlockSummary(settings);
  const sponsorOn = settings.sponsorBlockEnabled !== false;
  const categories = shownCategories(settings);

  return (
    <>
      <SettingsRow
        label="Block video autoplay"
        hint="Pauses all videos (including muted) until you click or press a key. Per-site override in Shields."
      >
        <ToggleSwitch
          label="Block video autoplay"
          on={autoplayBlocked(settings)}
          onChange={(on) => writeSetting("videoAutoplayMode", on ? "block" : "allow")}
        />
      </SettingsRow>
      <SettingsRow label="Block video loads" hint="Separate from autoplay — cancels media network requests on selected sites.">
        <ChoiceList label="Block video loads" value={mode} options={MODES} onChange={(v) => writeSetting("videoSiteBlockMode", v)} />
      </SettingsRow>
      {mode === "presets" ? (
        <StackedRow label="Sites to block" hint="Platforms included when using built-in sites.">
          <div className="flex flex-wrap gap-1.5">
            {VIDEO_PRESET_LABELS.map(([key, label]) => {
              const presets = currentPresets(settings);
              return (
                <Chip
                  key={key}
                  label={label}
                  on={presets[key] === true}
                  onChange={(on) => writeSetting("videoBlockPresets", { ...presets, [key]: on })}
                />
              );
            })}
          </div>
        </StackedRow>
      ) : null}
      {mode === "custom" ? (
        <StackedRow label="Custom domains" hint="One hostname per line.">
          <textarea
            aria-label="Custom domains"
            rows={4}
            spellCheck={false}
            value={hostsText}
            placeholder={"example.com\nvideos.example.org"}
            onChange={(e) => setHostsText(e.target.value)}
            onBlur={() => writeSetting("videoBlockCustomHosts", normalizeHostList(hostsText))}
            className="no-drag min-h-[72px] w-full resize-y rounded-md border border-border/10 bg-bg-sunken/70 px-3 py-2 text-[12px] outline-none focus:border-accent"
          />
        </StackedRow>
      ) : null}
      <SwitchRow
        label="Aggressive blocking"
        hint="Also block video URLs and CDN paths, not only media requests."
        settingKey="videoBlockAggressive"
        read={unlessFalse}
      />
      {summary !== null ? (
        <div data-video-summary className="py-2 text-[10.5px] text-fg-mute">
          {summary}
        </div>
      ) : null}
      <SwitchRow
        label="SponsorBlock skips"
        hint="Auto-skip sponsored segments on YouTube using the public SponsorBlock database."
        settingKey="sponsorBlockEnabled"
        read={unlessFalse}
      />
      {sponsorOn ? (
        <StackedRow label="Skip categories" hint="Which segment types to skip on YouTube.">
          <div className="flex flex-wrap gap-1.5">
            {SPONSORBLOCK_CATEGORY_LABELS.map(([key, label]) => (
              <Chip
                key={key}
                label={label}
                on={categories.includes(key)}
                onChange={(on) => writeSetting("sponsorBlockCategories", toggledCategories(settings, key, on))}
              />
            ))}
          </div>
        </StackedRow>
      ) : null}
    </>
  );
}
