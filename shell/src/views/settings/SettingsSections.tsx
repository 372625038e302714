import { useEffect, useState } from "react";
import {
  Brain,
  CloudUpload,
  Cpu,
  Download,
  ExternalLink,
  Folder,
  KeyRound,
  Layers,
  Moon,
  PanelLeft,
  PanelTop,
  Power,
  Search,
  ShieldCheck,
  Sun,
} from "lucide-react";
import type { ProxyConfig, Workspace } from "../../bridge/types";
import { Button, IconButton, Input } from "../../controls/controls";
import { dispatchPageEvent, PAGE_EVENTS } from "../../pageEvents";
import { api, errorText, quietly } from "../../shellApi";
import { activeWorkspace, useShell } from "../../store/shellStore";
import { useAdblockBundled } from "../chrome/adblockPresence";
import { BrowserImport } from "../dialogs/BrowserImport";
import { BackupPanel, SyncPanel } from "./BackupPanels";
import { MediaBlockingRows } from "./MediaBlockingRows";
import {
  ChoiceList,
  ChoiceRow,
  FieldRow,
  onlyTrue,
  SectionFilter,
  SegmentedControl,
  SettingsRow,
  SettingsSection,
  SwitchRow,
  truthy,
  unlessFalse,
  useSetting,
  writeSetting,
} from "./rows";
import { keyHint } from "../../shortcuts";

function AppearanceCard() {
  const theme = useSetting("theme");
  const layout = useSetting("layoutMode");
  return (
    <SettingsSection icon={Sun} title="Appearance">
      <SettingsRow label="Theme">
        <SegmentedControl
          value={theme}
          onChange={(v) => writeSetting("theme", v)}
          options={[
            { value: "dark", label: "Dark", icon: Moon },
            { value: "light", label: "Light", icon: Sun },
          ]}
        />
      </SettingsRow>
      <SettingsRow label="Tab layout" hint="Show tabs down the side of the window or across the top.">
        <SegmentedControl
          value={layout}
          onChange={(v) => writeSetting("layoutMode", v)}
          options={[
            { value: "sidebar", label: "Vertical", icon: PanelLeft },
            { value: "topbar", label: "Horizontal", icon: PanelTop },
          ]}
        />
      </SettingsRow>
      <SwitchRow
        label="Show bookmarks bar"
        hint={`Show bookmarks below the address bar. ${keyHint("toggleBookmarksBar")} to toggle.`}
        settingKey="showBookmarksBar"
        read={truthy}
      />
      <ChoiceRow
        label="Split view"
        hint="Show two tabs side-by-side or stacked."
        settingKey="splitMode"
        options={[
          ["single", "Off"],
          ["horizontal", "Side by side"],
          ["vertical", "Stacked"],
        ]}
      />
    </SettingsSection>
  );
}

function AutofillCard() {
  return (
    <SettingsSection icon={KeyRound} title="Autofill and passwords">
      <SwitchRow
        label="Offer to save passwords"
        hint="Saved passwords are kept in each workspace's own profile and filled in on sign-in pages."
        settingKey="savePasswords"
        read={unlessFalse}
      />
      <SwitchRow
        label="Fill in forms"
        hint="Suggest names, addresses and other details you typed into forms before."
        settingKey="autofillForms"
        read={unlessFalse}
      />
    </SettingsSection>
  );
}

const ENGINES = [
  ["duckduckgo", "DuckDuckGo"],
  ["google", "Google"],
  ["bing", "Bing"],
  ["yahoo", "Yahoo"],
  ["brave", "Brave Search"],
  ["ecosia", "Ecosia"],
  ["startpage", "Startpage"],
  ["yandex", "Yandex"],
] as const;

function SearchCard() {
  return (
    <SettingsSection icon={Search} title="Search engine">
      <ChoiceRow label="Search engine used in the address bar" settingKey="searchEngine" options={ENGINES} />
    </SettingsSection>
  );
}

function StartupCard() {
  return (
    <SettingsSection icon={Power} title="On startup">
      <SwitchRow
        label="Continue where you left off"
        hint="Reopen the tabs that were open when the browser closed."
        settingKey="restoreSessionOnStartup"
        read={unlessFalse}
      />
      <FieldRow label="Home page" hint="Opened by the home button and in new workspaces." settingKey="homePage" />
    </SettingsSection>
  );
}

function DownloadsCard() {
  const path = useSetting("downloadsPath");
  const pick = () => {
    api()
      .pickDownloadsFolder()
      .then(
        (chosen) => {
          if (typeof chosen === "string" && chosen) writeSetting("downloadsPath", chosen);
        },
        (e: unknown) => console.debug("pickDownloadsFolder was refused:", errorText(e)),
      );
  };
  return (
    <SettingsSection icon={Download} title="Downloads">
      <SettingsRow label="Location" hint="Where downloaded files are saved.">
        <div className="flex items-center gap-1.5">
          <Input aria-label="Location" readOnly value={typeof path === "string" && path ? path : "System default"} className="w-56" />
          <IconButton tooltip="Choose folder" size="sm" onClick={pick}>
            <Folder size={13} />
          </IconButton>
        </div>
      </SettingsRow>
    </SettingsSection>
  );
}

function ContextMenuCard() {
  return (
    <SettingsSection icon={Layers} title="Context Menu">
      <SwitchRow
        label="Extended tab menu"
        hint="Sleep, translate, split view, pin site, and tab groups in the tab right-click menu."
        settingKey="showExtendedTabMenu"
        read={onlyTrue}
      />
      <SwitchRow
        label="Close tabs menu"
        hint="Show close other tabs, close to the right, and close to the left in tab context menu."
        settingKey="showContextMenuCloseTabs"
        read={unlessFalse}
      />
      <SwitchRow
        label="Split view menu"
        hint="Show split view options in tab context menu."
        settingKey="showContextMenuSplitView"
        read={unlessFalse}
      />
    </SettingsSection>
  );
}

function PrivacyCard() {
  // Where the ad-block extension is absent the rows say so instead of promising it.
  const adblockBundled = useAdblockBundled(useShell((s) => activeWorkspace(s)?.id ?? null));
  const openDashboard = () => {
    api()
      .openAdblockDashboard()
      .catch((e: unknown) => window.alert(errorText(e)));
  };
  return (
    <SettingsSection icon={ShieldCheck} title="Privacy & Security">
      <SettingsRow label="Delete browsing data" hint="History, cookies, cache and more, for the current workspace.">
        <Button size="sm" onClick={() => dispatchPageEvent(PAGE_EVENTS.clearData)}>
          Delete…
        </Button>
      </SettingsRow>
      {adblockBundled === false ? (
        <SettingsRow label="Ad blocker" hint="This build has no list-based ad blocking. The switches below still apply.">
          <span data-adblock-row className="text-[12px] text-fg-mute">
            Not bundled
          </span>
        </SettingsRow>
      ) : (
        <>
          <SwitchRow
            label="Ad blocker"
            hint="uBlock Origin blocks ads, trackers and malware sites in every workspace."
            settingKey="adBlockerEnabled"
            read={unlessFalse}
          />
          <SettingsRow label="uBlock Origin settings" hint="Filter lists, your own filters and trusted sites.">
            <Button size="sm" onClick={openDashboard}>
              Open <ExternalLink size={12} />
            </Button>
          </SettingsRow>
        </>
      )}
      <SwitchRow label="Pop-up blocker" hint="Block unsolicited popup windows." settingKey="blockPopups" read={unlessFalse} />
      <SwitchRow
        label="De-AMP"
        hint="Bypass AMP pages and load the canonical (publisher) version directly."
        settingKey="deAmpEnabled"
        read={truthy}
      />
      <SwitchRow
        label="HTTPS-Only mode"
        hint="Upgrade http main-frame navigations to https by default. Per-site shields can override."
        settingKey="httpsOnlyMode"
        read={onlyTrue}
      />
      <SwitchRow
        label="Block 3rd-party cookies"
        hint="Strip cross-site cookies by default. Enable per-site in the shield menu if needed."
        settingKey="blockThirdPartyCookiesDefault"
        read={onlyTrue}
      />
      <MediaBlockingRows />
    </SettingsSection>
  );
}

const archiveLabel = (m: number) => (m < 60 ? `${m} min` : `${m / 60} hr`);

function PerformanceCard() {
  return (
    <SettingsSection icon={Cpu} title="Performance">
      <SwitchRow label="Memory saver" hint="Sleep idle tabs to free RAM." settingKey="memorySaverEnabled" read={onlyTrue} />
      <ChoiceRow
        label="Sleep after"
        settingKey="memorySaverMinutes"
        numeric
        options={[10, 20, 30, 60, 120].map((m) => [m, `${m} min`] as const)}
      />
      <SwitchRow
        label="Auto-archive tabs"
        hint="Pause idle tabs to save memory, and tuck them into Archived under your tabs. Click one to carry on."
        settingKey="archiveEnabled"
        read={truthy}
      />
      <ChoiceRow
        label="Archive after"
        settingKey="archiveMinutes"
        numeric
        fallback={60}
        options={[30, 60, 120, 240, 480].map((m) => [m, archiveLabel(m)] as const)}
      />
    </SettingsSection>
  );
}

const DNS_MODES = [
  ["system", "System default"],
  ["plain", "Plain DNS"],
  ["cloudflare", "Cloudflare"],
  ["google", "Google"],
  ["quad9", "Quad9"],
  ["opendns", "OpenDNS"],
  ["custom", "Custom DoH"],
] as const;

interface DnsChoice {
  mode?: string;
  customUrl?: string;
}

function dnsOf(ws: Workspace): DnsChoice {
  const dns = ws.dns;
  return dns && typeof dns === "object" ? (dns as DnsChoice) : {};
}

function proxyWithZone(proxy: ProxyConfig, zone: string | null): ProxyConfig {
  const next = { ...proxy };
  if (zone) next.timezoneManual = zone;
  else delete next.timezoneManual;
  return next;
}

interface CheckAnswer {
  ok?: boolean;
  message?: string;
  timezone?: string | null;
}

const MessageLine = ({ text }: { text: string }) => (
  <div data-settings-message className="text-right text-[10.5px] text-fg-mute">
    {text}
  </div>
);

function WorkspacePrivacyCard({ ws }: { ws: Workspace }) {
  const dns = dnsOf(ws);
  const proxy = ws.proxy;
  const manual = typeof proxy?.timezoneManual === "string" ? proxy.timezoneManual : "";
  const [zone, setZone] = useState(manual);
  const [doh, setDoh] = useState(dns.customUrl ?? "");
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setZone(manual);
    setDoh(dns.customUrl ?? "");
    setMessage("");
  }, [ws.id, manual, dns.customUrl]);

  const update = (partial: Record<string, unknown>) => quietly(api().updateWorkspace(ws.id, partial), "updateWorkspace");
  // A refusal brings no new snapshot: the fields go back to what is stored and
  // the message line says why, so a refused text never looks saved.
  const write = (partial: Record<string, unknown>) => {
    api()
      .updateWorkspace(ws.id, partial)
      .catch((e: unknown) => {
        setZone(manual);
        setDoh(dns.customUrl ?? "");
        setMessage(errorText(e));
      });
  };
  const mode = dns.mode ?? "system";

  const clear = () => {
    if (window.confirm(`Clear all data for "${ws.name}"?`)) quietly(api().clearWorkspaceData(ws.id), "clearWorkspaceData");
  };
  const check = async (autoZone: boolean) => {
    if (!proxy) return;
    setBusy(true);
    try {
      const r = ((await api().checkProxy(proxy)) ?? {}) as CheckAnswer;
      if (autoZone && r.timezone) {
        setZone(r.timezone);
        write({ proxy: proxyWithZone(proxy, r.timezone) });
      }
      let text = `${r.ok === true ? "OK" : "Fail"} · ${r.message ?? ""}`;
      if (r.timezone) text += ` · TZ: ${r.timezone}`;
      setMessage(text);
    } catch (e) {
      console.debug("checkProxy was refused:", errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingsSection icon={ShieldCheck} title="Workspace privacy">
      <SettingsRow label="Clear data" hint="Cookies, cache, localStorage.">
        <Button size="sm" variant="danger" onClick={clear}>
          Clear
        </Button>
      </SettingsRow>
      <SettingsRow label="DNS resolver" hint="Secure DNS (DoH) for this workspace. Applied when this workspace is active.">
        <ChoiceList
          label="DNS resolver"
          value={mode}
          options={DNS_MODES}
          onChange={(v) => update({ dns: { mode: v, customUrl: dns.customUrl } })}
        />
      </SettingsRow>
      {mode === "custom" ? (
        <SettingsRow label="DoH server URL" hint="RFC 8484 HTTPS template, e.g. https://dns.example.net/dns-query">
          <Input
            aria-label="DoH server URL"
            className="w-56"
            placeholder="https://…/dns-query"
            value={doh}
            onChange={(e) => setDoh(e.target.value)}
            onBlur={() => {
              const url = doh.trim();
              write({ dns: url ? { mode: "custom", customUrl: url } : { mode: "custom" } });
            }}
          />
        </SettingsRow>
      ) : null}
      {!proxy && message ? <MessageLine text={message} /> : null}
      {proxy ? (
        <>
          <SettingsRow label="Proxy timezone override" hint="Manual IANA timezone for this workspace proxy.">
            <Input
              aria-label="Proxy timezone override"
              className="w-56"
              placeholder="America/New_York"
              value={zone}
              onChange={(e) => setZone(e.target.value)}
              onBlur={() => write({ proxy: proxyWithZone(proxy, zone.trim() || null) })}
            />
          </SettingsRow>
          <SettingsRow label="Proxy tools">
            <div className="flex flex-col items-end gap-1">
              <div className="flex gap-1.5">
                <Button size="sm" disabled={busy} onClick={() => void check(false)}>
                  {busy ? "Checking…" : "Check"}
                </Button>
                <Button size="sm" disabled={busy} onClick={() => void check(true)}>
                  Auto TZ
                </Button>
                <Button
                  size="sm"
                  onClick={() => {
                    setZone("");
                    write({ proxy: proxyWithZone(proxy, null) });
                    setMessage("Timezone override cleared.");
                  }}
                >
                  Clear TZ
                </Button>
              </div>
              {message ? <MessageLine text={message} /> : null}
            </div>
          </SettingsRow>
        </>
      ) : null}
    </SettingsSection>
  );
}

function AiCard() {
  return (
    <SettingsSection icon={Brain} title="AI Provider">
      <ChoiceRow
        label="Provider"
        settingKey="aiProvider"
        options={[
          ["none", "Disabled"],
          ["openai", "OpenAI"],
          ["custom", "Custom"],
        ]}
      />
      <FieldRow label="Endpoint URL" settingKey="aiEndpoint" />
      <FieldRow label="API Key" settingKey="aiApiKey" type="password" />
      <FieldRow label="Model" hint="e.g. gpt-4o-mini, mistral" settingKey="aiModel" />
    </SettingsSection>
  );
}

/** The settings cards that the filter names, in their fixed order. */
export function SettingsSections({ filter }: { filter: readonly string[] }) {
  const ws = useShell(activeWorkspace);
  return (
    <SectionFilter.Provider value={filter}>
      <SettingsSection icon={CloudUpload} title="Sync">
        <BackupPanel />
        <SyncPanel />
      </SettingsSection>
      <AppearanceCard />
      <AutofillCard />
      <SearchCard />
      <StartupCard />
      <DownloadsCard />
      <ContextMenuCard />
      <PrivacyCard />
      <PerformanceCard />
      {ws ? <WorkspacePrivacyCard ws={ws} /> : null}
      <SettingsSection icon={Download} title="Import from browser" collapsedByDefault>
        <BrowserImport />
      </SettingsSection>
      <AiCard />
      <div className="h-6" />
    </SectionFilter.Provider>
  );
}
