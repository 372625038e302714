import { ArrowUpRight, Check, Code2, Globe, Info, LifeBuoy, Mail, Tag } from "lucide-react";
import type { ReactNode } from "react";
import { errorText } from "../../bridge/transport";
import { SectionHeader } from "../../controls/controls";
import { UpdateSection } from "./UpdateSection";
import { useUpdateState } from "./updateState";

// Who makes the browser: shown here only.
const MAKER = {
  name: "The Tarnix Browser developers",
  country: "the European Union",
  flag: "🇪🇺",
  website: "https://tarnix.com",
  email: "support@tarnix.com",
};

const FEATURES: { group: string; items: [string, string][] }[] = [
  {
    group: "Workspaces",
    items: [
      ["Isolated profiles", "each workspace keeps its own cookies, storage, tabs, bookmarks and history"],
      ["Proxy per workspace", "HTTP or SOCKS5, with a login, checked before use"],
      ["Timezone and language", "pages see the workspace's own"],
    ],
  },
  {
    group: "Privacy",
    items: [
      ["Shields", "per site: trackers, third-party cookies, scripts, autoplay and pop-ups"],
      ["HTTPS upgrade", "plain pages move to a secure connection"],
      ["Fingerprint noise", "canvas reads differ per workspace; WebRTC can be turned off"],
    ],
  },
  {
    group: "Everyday",
    items: [
      ["Split view", "two tabs side by side"],
      ["Boosts", "your own styles, scripts and shortcuts for a site"],
      ["Memory saver", "idle tabs sleep and come back where you left them"],
    ],
  },
];

export function InfoCard({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-border/10">
      <header className="flex items-center gap-2 border-b border-border/10 px-3 py-2 text-[10.5px] font-semibold tracking-widest text-fg-mute uppercase">
        {icon}
        {title}
      </header>
      <div className="p-3">{children}</div>
    </section>
  );
}

const openOutside = (address: string) =>
  void window.api.openExternal(address).catch((e: unknown) => console.error("[about] openExternal failed:", errorText(e)));

function LinkRow({ icon, caption, text, address }: { icon: ReactNode; caption: string; text: string; address: string }) {
  return (
    <a
      href={address}
      onClick={(e) => {
        e.preventDefault();
        openOutside(address);
      }}
      className="group flex items-center gap-3 rounded-md px-2 py-1.5 outline-none hover:bg-bg-raised focus-visible:ring-2 focus-visible:ring-accent"
    >
      <span className="flex h-8 w-8 items-center justify-center rounded-full bg-bg-raised text-fg-dim">{icon}</span>
      <span className="flex min-w-0 flex-col">
        <span className="text-[10px] font-semibold tracking-widest text-fg-mute uppercase">{caption}</span>
        <span className="truncate text-[12.5px] text-accent">{text}</span>
      </span>
      <ArrowUpRight size={14} className="ml-auto text-fg-mute opacity-0 transition group-hover:opacity-100" />
    </a>
  );
}

export function AboutPage() {
  const [update] = useUpdateState();
  return (
    <div className="flex flex-col gap-4" data-about-page>
      <SectionHeader title="About Tarnix Browser" />
      <InfoCard icon={<Info size={12} />} title="About">
        <p className="text-[12.5px] leading-relaxed text-fg-dim">
          <strong className="text-fg">Tarnix Browser</strong> keeps each part of your life in its own workspace: its
          own profile, tabs, bookmarks, history, downloads, proxy and privacy settings, side by side in one window.
        </p>
        <div className="mt-3 grid grid-cols-2 gap-3 text-[12px]">
          <div>
            <div className="flex items-center gap-1 text-fg-mute">
              <Code2 size={12} /> Developer
            </div>
            <div className="mt-0.5">{MAKER.name}</div>
          </div>
          <div>
            <div className="flex items-center gap-1 text-fg-mute">
              <Tag size={12} /> Version
            </div>
            <div className="mt-0.5" data-about-version>
              {update?.currentVersion ?? "…"}
            </div>
          </div>
        </div>
        <div className="mt-4 text-[12px] text-fg-mute">
          <span className="inline-flex items-center gap-1">
            <Check size={12} /> Features
          </span>
        </div>
        <div className="mt-2 grid gap-3 sm:grid-cols-3">
          {FEATURES.map((f) => (
            <div key={f.group}>
              <div className="text-[10px] font-semibold tracking-widest text-fg-mute uppercase">{f.group}</div>
              {f.items.map(([name, text]) => (
                <div key={name} className="mt-1.5 flex gap-1.5 text-[11.5px] text-fg-dim">
                  <Check size={12} className="mt-0.5 shrink-0 text-success" />
                  <span>
                    <strong className="text-fg">{name}</strong> – {text}
                  </span>
                </div>
              ))}
            </div>
          ))}
        </div>
      </InfoCard>
      <div className="rounded-lg border border-border/10 p-3">
        <UpdateSection />
      </div>
      <div className="flex items-center gap-2 rounded-lg border border-success/20 bg-success/10 px-3 py-2 text-[12px]">
        <span aria-hidden>{MAKER.flag}</span>
        <span className="text-[10px] font-semibold tracking-widest text-fg-mute uppercase">Made in</span>
        <span>{MAKER.country}</span>
      </div>
      <InfoCard icon={<LifeBuoy size={12} />} title="Support">
        <LinkRow icon={<Globe size={14} />} caption="Website" text={MAKER.website.replace(/^https:\/\//, "")} address={MAKER.website} />
        <LinkRow icon={<Mail size={14} />} caption="Email" text={MAKER.email} address={`mailto:${MAKER.email}`} />
      </InfoCard>
      <div className="text-center text-[10px] tracking-widest text-fg-mute uppercase">Tarnix Browser · one window, many lives</div>
    </div>
  );
}
