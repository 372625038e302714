/*
 * Picks the boosts that apply to a page and writes the JavaScript that carries them out there. The
 * page script calls a fixed runtime with a JSON payload of styles and shortcuts, and the runtime
 * keeps its state in window.__tbBoosts. Registration scripts then put the functions of "js"
 * shortcuts into that object, so they have to run after the page script. Boosts' own JavaScript is
 * wrapped separately by boost_apply_script, which reports failures through the same object. The
 * two functions that take a PagePolicyLock build their whole result inside its read call.
 */
#include "address/boosts.hpp"

#include <fmt/format.h>

#include "url/url.hpp"
#include "util/siphash.hpp"
#include "util/white_space.hpp"

namespace tarnix::address {

// A function expression that boosts_page_script completes with its argument list. It acts in the
// top frame only and creates its state, with one capturing keydown listener, on the first payload
// that has something to do. Later runs swap styles and keys only when P.v differs. G.put adds the
// sheets again if the page has dropped them. Shortcut names are built in the order Ctrl, Alt,
// Shift, key, as in "Ctrl+Shift+K", and the first match wins. Combinations without Ctrl or Alt are
// ignored in editable fields, except function keys. find tries exact names, then a CSS selector,
// then partial names.
const std::string_view kBoostsRuntime = R"JS((function(P){var G;try{if(window.top!==window)return;G=window.__tbBoosts;if(!G){if(!P.css.length&&!P.keys.length&&!P.js)return;G={v:'',keys:[],sheets:[],run:{},ok:{},note:null};Object.defineProperty(window,'__tbBoosts',{value:G,writable:false,enumerable:false,configurable:false});G.put=function(){var cur=document.adoptedStyleSheets,miss=false;for(var i=0;i<G.sheets.length;i++)if(cur.indexOf(G.sheets[i])<0)miss=true;if(miss)document.adoptedStyleSheets=cur.filter(function(s){return G.sheets.indexOf(s)<0;}).concat(G.sheets);};document.addEventListener('DOMContentLoaded',function(){G.put();});window.addEventListener('load',function(){G.put();});G.say=function(t){if(G.note)G.note.remove();var d=document.createElement('div');d.textContent=t;d.style.cssText='all:initial;position:fixed;left:50%;transform:translateX(-50%);bottom:28px;z-index:2147483647;max-width:80vw;padding:10px 18px;border-radius:999px;background:#1c1c1c;color:#fff;font:13px "Segoe UI",sans-serif;box-shadow:0 4px 18px rgba(0,0,0,.4)';document.documentElement.appendChild(d);G.note=d;setTimeout(function(){d.remove();if(G.note===d)G.note=null;},3500);};window.addEventListener('keydown',onKey,true);}if(G.v!==P.v){var fresh=P.css.map(function(t){var s=new CSSStyleSheet();s.replaceSync(t);return s;}),old=G.sheets;document.adoptedStyleSheets=document.adoptedStyleSheets.filter(function(s){return old.indexOf(s)<0;}).concat(fresh);G.sheets=fresh;G.keys=P.keys;G.v=P.v;}G.put();}catch(e){console.error('Boosts:',e);}
function norm(t){return String(t==null?'':t).replace(/\s+/g,' ').trim().toLowerCase();}
function visible(el){return el.getClientRects().length>0;}
function names(el){var out=[norm(el.innerText)],ty=String(el.type||'').toLowerCase();if(ty==='button'||ty==='submit'||ty==='reset')out.push(norm(el.value));['aria-label','placeholder','title','name'].forEach(function(a){out.push(norm(el.getAttribute(a)));});return out.filter(function(x){return x;});}
function find(value,sel){var n=norm(value);if(!n)return null;var c=[].slice.call(document.querySelectorAll(sel)).filter(visible),i;for(i=0;i<c.length;i++)if(names(c[i]).indexOf(n)>=0)return c[i];try{var all=[].slice.call(document.querySelectorAll(value)),vis=all.filter(visible);if(vis.length)return vis[0];if(all.length)return all[0];}catch(x){}for(i=0;i<c.length;i++)if(names(c[i]).some(function(m){return m.indexOf(n)>=0;}))return c[i];return null;}
function scroller(){var el=document.elementFromPoint(innerWidth/2,innerHeight/2);while(el&&el!==document.body&&el!==document.documentElement){var o=getComputedStyle(el).overflowY;if(el.scrollHeight-el.clientHeight>20&&(o==='auto'||o==='scroll'))return el;el=el.parentElement;}return document.scrollingElement||document.documentElement;}
function editable(t){if(!t||t.nodeType!==1)return false;if(t.isContentEditable)return true;var tag=t.tagName;if(tag==='TEXTAREA'||tag==='SELECT')return true;return tag==='INPUT'&&['button','submit','reset','checkbox','radio','range','color','file','image'].indexOf(String(t.type).toLowerCase())<0;}
async function act(en){var v=en.value,k=en.keys,el;switch(en.action){case 'click':el=find(v,'a,button,input,select,summary,label,[role=button],[role=link],[role=tab],[role=menuitem],[role=switch],[role=checkbox],[aria-label],[title]');if(el)el.click();else G.say('Shortcut '+k+': \u201c'+v+'\u201d is not on this page');break;case 'focus':el=find(v,'input:not([type=hidden]),textarea,select,[contenteditable=""],[contenteditable="true"],[role=textbox],[role=searchbox],[role=combobox]');if(el){el.focus();if(el.select)try{el.select();}catch(x){}}else G.say('Shortcut '+k+': the field \u201c'+v+'\u201d is not on this page');break;case 'open':{var u=String(v).trim();if(!(u.charAt(0)==='/'||/^https?:\/\//i.test(u)))u='https://'+u;var r=new URL(u,location.href);if(r.protocol==='http:'||r.protocol==='https:')location.href=r.href;break;}case 'top':scroller().scrollTo({top:0,behavior:'smooth'});break;case 'bottom':el=scroller();el.scrollTo({top:el.scrollHeight,behavior:'smooth'});break;case 'js':{var f=G.run[en.id];if(!f){G.say('Shortcut '+k+': its JavaScript has a mistake in it');break;}try{await f();}catch(err){console.error('Boost shortcut '+k+':',err);G.say('Shortcut '+k+': '+err);}break;}}}
function onKey(e){var en=null;try{if(!e.isTrusted||e.repeat||e.metaKey||e.isComposing||(e.getModifierState&&e.getModifierState('AltGraph'))||!G.keys.length)return;var k=e.key,name=k===' '?'Space':k.length===1?k.toUpperCase():k,combo=(e.ctrlKey?'Ctrl+':'')+(e.altKey?'Alt+':'')+(e.shiftKey?'Shift+':'')+name;for(var i=0;i<G.keys.length;i++)if(G.keys[i].keys===combo){en=G.keys[i];break;}if(!en)return;if(!e.ctrlKey&&!e.altKey&&!/^F\d+$/.test(name)&&editable(e.composedPath?e.composedPath()[0]:e.target))return;e.preventDefault();e.stopImmediatePropagation();act(en).catch(function(err){console.error('Boost shortcut '+en.keys+':',err);});}catch(err){console.error('Boost shortcut '+(en?en.keys:'')+':',err);}}
}))JS";

namespace {

std::string without_www(std::string_view host) {
    if (host.size() > 3 && host.starts_with("www.")) host.remove_prefix(4);
    return std::string(host);
}

// Compares host and, if the pattern names one, port. "*.example.com" matches "mail.example.com"
// and also "example.com" itself; a blank origin matches nothing.
bool pattern_matches(std::string_view origin, const url::Url& page) {
    std::string pattern(trim_white_space(origin));
    if (pattern == "*") return true;
    bool wildcard = false;
    if (auto at = pattern.find("*."); at != std::string::npos) {
        pattern.erase(at, 2);
        wildcard = true;
    }
    // Added only so that the pattern parses as a URL; the scheme is not compared with the page's.
    if (pattern.find("://") == std::string::npos) pattern = "https://" + pattern;
    auto parsed = url::Url::parse(pattern);
    if (!parsed || !parsed->has_host() || parsed->host().empty()) return false;
    // A pattern without a port accepts a page on any port, while "localhost:3000" accepts only
    // port 3000.
    if (parsed->port() && parsed->port() != page.port()) return false;
    std::string want = without_www(parsed->host());
    std::string have = without_www(page.host());
    // The added dot keeps "notexample.com" from matching "*.example.com".
    return have == want || (wildcard && have.size() > want.size() && have.ends_with("." + want));
}

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

// A JSON text fit for a script; invalid UTF-8 is replaced rather than thrown on.
std::string js(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

// Returns copies in the order of the list, which becomes the order of the style sheets and decides
// which of two equal shortcuts wins. Pages other than http and https get none, not even boosts for
// "*".
std::vector<state::Boost> matching_boosts(const std::vector<state::Boost>& boosts, std::string_view page_url) {
    std::vector<state::Boost> out;
    auto page = url::Url::parse(page_url);
    if (!page || (page->scheme() != "http" && page->scheme() != "https")) return out;
    for (const auto& b : boosts) {
        if (b.enabled && pattern_matches(b.origin, *page)) out.push_back(b);
    }
    return out;
}

// The id is the boost's id and the shortcut's index, and boost_registration_script must form it
// the same way, since the runtime looks up G.run by it. Skipped shortcuts still count: if the
// first of boost "b7" has no keys, the second is "b7:1" in both places.
nlohmann::json boost_payload_keys(const std::vector<state::Boost>& matching) {
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& b : matching) {
        for (std::size_t i = 0; i < b.shortcuts.size(); ++i) {
            const auto& s = b.shortcuts[i];
            if (s.keys.empty()) continue;
            keys.push_back({{"id", fmt::format("{}:{}", b.id, i)}, {"keys", s.keys}, {"action", s.action}, {"value", s.value}});
        }
    }
    return keys;
}

std::string boosts_page_script(const std::vector<state::Boost>& matching) {
    nlohmann::json css = nlohmann::json::array();
    bool has_js = false;
    for (const auto& b : matching) {
        if (!blank(b.css)) css.push_back(b.css);
        // With no styles or keys, this flag alone makes the runtime create its state, which the
        // scripts of boost_apply_script use to report errors.
        has_js = has_js || !blank(b.js);
    }
    nlohmann::json keys = boost_payload_keys(matching);
    // The hash covers styles and keys, so a change to either gives a new "v" and makes the runtime
    // replace both.
    std::string marker = js(nlohmann::json::array({css, keys}));
    nlohmann::json payload = {{"v", fmt::format("{:x}", util::siphash13_text(marker))}, {"css", css}, {"keys", keys}, {"js", has_js}};
    // The call is written even when nothing matches: the empty payload then clears the styles and
    // keys of an earlier run.
    return std::string(kBoostsRuntime) + "(" + js(payload) + ");\n";
}

// Gives two scripts for each "js" shortcut, to be run separately and in order. If the user's code
// does not parse, the second does nothing, but the first has already removed the old function, so
// the runtime reports a mistake instead of running outdated code.
std::vector<std::string> boost_registration_script(const std::vector<state::Boost>& matching) {
    std::vector<std::string> out;
    for (const auto& b : matching) {
        for (std::size_t i = 0; i < b.shortcuts.size(); ++i) {
            const auto& s = b.shortcuts[i];
            if (s.action != "js") continue;
            std::string id = js(fmt::format("{}:{}", b.id, i));
            out.push_back("if(window.__tbBoosts)delete window.__tbBoosts.run[" + id + "];");
            // The line break after the value keeps a closing "//" comment in it from swallowing
            // the brace.
            out.push_back("if(window.__tbBoosts)window.__tbBoosts.run[" + id + "]=async function(){\n" + s.value + "\n};");
        }
    }
    return out;
}

std::vector<std::string> boost_page_script_for(const PagePolicyLock& policy, std::string_view page_url) {
    return policy.read([&](const PagePolicy& p) {
        auto matching = matching_boosts(p.boosts, page_url);
        // The page script goes first because it creates window.__tbBoosts; the registrations do
        // nothing without it.
        std::vector<std::string> out{boosts_page_script(matching)};
        for (auto& s : boost_registration_script(matching)) out.push_back(std::move(s));
        return out;
    });
}

// Leaves out the page script, so registrations and error messages take effect only where an
// earlier run has set up window.__tbBoosts. The boost's own code runs either way.
std::vector<std::string> boost_apply_script(const PagePolicyLock& policy, std::string_view page_url) {
    return policy.read([&](const PagePolicy& p) {
        auto matching = matching_boosts(p.boosts, page_url);
        std::vector<std::string> out = boost_registration_script(matching);
        for (const auto& b : matching) {
            if (blank(b.js)) continue;
            std::string id = js(b.id);
            // Quoted as JSON, so quotation marks or backslashes in a label cannot end the string
            // literal in the script.
            std::string tag = js("Boost \u201c" + b.label + "\u201d");
            // Setting the ok mark is the first statement, ahead of any await, so it is done before
            // the next script runs. Code that does not parse stops this whole script and leaves
            // the mark unset by it; errors while running go to the catch instead.
            out.push_back("(async function(){if(window.__tbBoosts)window.__tbBoosts.ok[" + id + "]=1;\n" + b.js +
                          "\n})().catch(function(e){console.error(" + tag + "+':',e);if(window.__tbBoosts)window.__tbBoosts.say(" +
                          tag + "+': '+e);});");
            // Must be a script of its own, after the boost's code: a syntax error there would also
            // stop a check placed in the same text.
            out.push_back("(function(G){if(G&&!G.ok[" + id + "])G.say(" + tag +
                          "+': its JavaScript has a mistake in it');})(window.__tbBoosts);");
        }
        return out;
    });
}

}  // namespace tarnix::address
