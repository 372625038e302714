#include "address/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "address/boosts.hpp"
#include "address/shields.hpp"
#include "url/url.hpp"

namespace tarnix::address {

const std::string_view kScriptBlockingCsp = R"JS(
(function(){var done=false;function put(){if(done)return true;if(!document.head)return false;var m=document.createElement('meta');m.httpEquiv='Content-Security-Policy';m.content="script-src 'none'; script-src-elem 'none'; script-src-attr 'none'; object-src 'none'";document.head.insertBefore(m,document.head.firstChild);done=true;return true;}if(!put()){var o=new MutationObserver(function(){if(put())o.disconnect();});o.observe(document,{childList:true,subtree:true});}})();
)JS";

const std::string_view kAutoplayBlocker =
    R"JS((function(){if(window.__tbAutoplay)return;window.__tbAutoplay=1;var g=false;['click','keydown','touchstart','pointerdown'].forEach(function(t){document.addEventListener(t,function(e){if(e.isTrusted)g=true;},true);});var P=HTMLMediaElement.prototype,play=P.play;P.play=function(){if(!g)return Promise.reject(new DOMException('Autoplay blocked','NotAllowedError'));return play.apply(this,arguments);};function pass(){if(g)return;var els=document.querySelectorAll('video,audio');for(var i=0;i<els.length;i++){try{var m=els[i];m.autoplay=false;m.removeAttribute('autoplay');if(!m.paused)m.pause();}catch(e){}}}pass();new MutationObserver(pass).observe(document,{childList:true,subtree:true});})();
)JS";

// The noise goes into a copy that is read instead: the page's own canvas never
// changes, and every read of the same content gives the same answer. Only canvases
// whose first context was 2-D are touched (asking a fresh canvas for one would
// take WebGL away from it).
const std::string_view kFingerprintCanvasNoise =
    R"JS((function(){try{var F=window.__tbFingerprint;if(!F){F={};window.__tbFingerprint=F;}if(F.canvas)return;F.canvas=true;var h=location.hostname,ex=['chatgpt.com','chat.openai.com','claude.ai','gemini.google.com'];for(var i=0;i<ex.length;i++){if(h===ex[i]||h.endsWith('.'+ex[i]))return;}var seed=(__SEED__)>>>0;for(var j=0;j<h.length;j++){seed=Math.imul(seed^h.charCodeAt(j),16777619)>>>0;}var AMP=2,SIDE=16,C=HTMLCanvasElement.prototype,toURL=C.toDataURL,toBlob=C.toBlob,getCtx=C.getContext,kinds=new WeakMap();C.getContext=function(t){var c=getCtx.apply(this,arguments);if(c&&!kinds.has(this))kinds.set(this,String(t).toLowerCase());return c;};function noisy(cv){try{if(kinds.get(cv)!=='2d'||!(cv.width>0)||!(cv.height>0))return cv;var w=Math.min(cv.width,SIDE),hh=Math.min(cv.height,SIDE),copy=document.createElement('canvas');copy.width=cv.width;copy.height=cv.height;var x=getCtx.call(copy,'2d');x.drawImage(cv,0,0);var d=x.getImageData(0,0,w,hh),s=seed;for(var p=0;p<d.data.length;p+=4){s=(Math.imul(s,1664525)+1013904223)>>>0;var v=d.data[p]+Math.floor(((s&255)/255-0.5)*AMP*2);d.data[p]=v<0?0:v>255?255:v;}x.putImageData(d,0,0);return copy;}catch(e){return cv;}}C.toDataURL=function(){return toURL.apply(noisy(this),arguments);};if(toBlob){C.toBlob=function(){return toBlob.apply(noisy(this),arguments);};}}catch(e){}})();
)JS";

namespace {

constexpr std::string_view kLocaleOverride =
    R"JS((function(){try{var L=__LOCALE__;var F=window.__tbFingerprint;if(!F){F={};window.__tbFingerprint=F;}if(F.locale)return;F.locale=true;var N=Navigator.prototype;Object.defineProperty(N,'language',{get:function(){return L;},configurable:true});Object.defineProperty(N,'languages',{get:function(){return [L];},configurable:true});['DateTimeFormat','NumberFormat','Collator','PluralRules','RelativeTimeFormat','ListFormat'].forEach(function(k){var O=Intl[k];if(!O)return;var W=function(l,o){return new O(l===undefined?L:l,o);};W.prototype=O.prototype;W.supportedLocalesOf=O.supportedLocalesOf;Intl[k]=W;});}catch(e){}})();
)JS";

std::string replace_once(std::string_view text, std::string_view mark, std::string_view by) {
    std::string out(text);
    if (auto at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), by);
    return out;
}

}  // namespace

std::optional<std::string> compose_page_script(const PagePolicyLock& policy, std::string_view workspace_id,
                                               std::string_view page_url) {
    ShieldFlags flags = effective_shields_locked(policy, workspace_id, page_url);
    auto parsed = url::Url::parse(page_url);
    if (!parsed || !parsed->has_host() || parsed->host().empty()) return std::nullopt;
    std::string_view scheme = parsed->scheme();
    if (scheme.size() < 4 || !scheme.starts_with("http")) return std::nullopt;

    std::string body;
    if (flags.block_scripts) {
        body += "if(window.top===window&&!window.__tbPage){window.__tbPage=document.readyState;\n";
        body += kScriptBlockingCsp;
        body += "}\n";
    }
    if (flags.block_autoplay) body += kAutoplayBlocker;
    body += policy.read([&](const PagePolicy& p) {
        auto matching = matching_boosts(p.boosts, page_url);
        return matching.empty() ? std::string() : boosts_page_script(matching);
    });
    if (body.empty()) return std::nullopt;

    std::string out =
        "(function(){var h;try{h=window.top===window?location.hostname:new "
        "URL(location.ancestorOrigins[location.ancestorOrigins.length-1]).hostname}catch(e){return}if(h!==";
    out += nlohmann::json(std::string(parsed->host())).dump();
    out += ")return;\n";
    out += body;
    out += "})();\n";
    return out;
}

std::string canvas_noise_script(std::uint32_t seed) {
    return replace_once(kFingerprintCanvasNoise, "__SEED__", std::to_string(seed));
}

std::string locale_override_script(std::string_view locale) {
    return replace_once(kLocaleOverride, "__LOCALE__", nlohmann::json(std::string(locale)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tarnix::address
