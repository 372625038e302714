/*
 * Builds the JavaScript that runs inside web pages. One script is composed per workspace and page
 * address from the script-blocking, autoplay and boost parts, and wrapped in a check of the top
 * page's host, so it does nothing once another site is loaded. The canvas and locale scripts are
 * separate: fixed templates in which one mark is replaced by a seed or a language. Markers on
 * `window` keep a part from installing itself twice in the same document.
 */
#include "address/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "address/boosts.hpp"
#include "address/shields.hpp"
#include "url/url.hpp"

namespace tarnix::address {

// A policy in a meta element governs only what comes after it, so the element goes in as the first
// child of the head, and scripts that ran earlier are not undone. When the script starts before
// the head exists, an observer on the document retries at each tree change and disconnects after
// the insertion; `done` keeps it to one element.
const std::string_view kScriptBlockingCsp = R"JS(
(function(){var done=false;function put(){if(done)return true;if(!document.head)return false;var m=document.createElement('meta');m.httpEquiv='Content-Security-Policy';m.content="script-src 'none'; script-src-elem 'none'; script-src-attr 'none'; object-src 'none'";document.head.insertBefore(m,document.head.firstChild);done=true;return true;}if(!put()){var o=new MutationObserver(function(){if(put())o.disconnect();});o.observe(document,{childList:true,subtree:true});}})();
)JS";

// Until the first trusted gesture, `play` rejects with `NotAllowedError`, and each change of the
// tree strips `autoplay` from the media elements and pauses those that run. Events a page
// dispatches itself have `isTrusted` false and do not count. The listeners sit in the capture
// phase, so a click handler on a button that calls `play` already finds `g` true. The flag is
// never reset: one gesture allows playback for the rest of that document's life. The marker at the
// top prevents a second wrapper around `play`.
const std::string_view kAutoplayBlocker =
    R"JS((function(){if(window.__tbAutoplay)return;window.__tbAutoplay=1;var g=false;['click','keydown','touchstart','pointerdown'].forEach(function(t){document.addEventListener(t,function(e){if(e.isTrusted)g=true;},true);});var P=HTMLMediaElement.prototype,play=P.play;P.play=function(){if(!g)return Promise.reject(new DOMException('Autoplay blocked','NotAllowedError'));return play.apply(this,arguments);};function pass(){if(g)return;var els=document.querySelectorAll('video,audio');for(var i=0;i<els.length;i++){try{var m=els[i];m.autoplay=false;m.removeAttribute('autoplay');if(!m.paused)m.pause();}catch(e){}}}pass();new MutationObserver(pass).observe(document,{childList:true,subtree:true});})();
)JS";

// The noise goes into a copy that is read instead: the page's own canvas never
// changes, and every read of the same content gives the same answer. Canvases with a
// WebGL or bitmap context stay as they are (asking one for a 2-D context would take
// WebGL away from a fresh canvas). Everything a read uses is taken when the script
// starts, so a page that replaces it later cannot read around the noise, and a read
// that fails throws rather than answering the canvas unchanged. Frames of the page's
// origin get the same reads as soon as the page can reach them (their initial blank
// documents get no scripts of their own): on access to an element's frame, on
// `window.open`, and after every change of the tree through which `frames[i]` could
// reach a new one.
const std::string_view kFingerprintCanvasNoise = R"JS((function(){try{
var F=window.__tbFingerprint;if(!F){F={};window.__tbFingerprint=F;}if(F.canvas)return;F.canvas=true;
var h=location.hostname;if(!h){try{h=new URL(window.origin).hostname;}catch(e){h='';}}
var ex=['chatgpt.com','chat.openai.com','claude.ai','gemini.google.com'];
for(var i=0;i<ex.length;i++){if(h===ex[i]||h.endsWith('.'+ex[i]))return;}
var seed=(__SEED__)>>>0;for(var j=0;j<h.length;j++){seed=Math.imul(seed^h.charCodeAt(j),16777619)>>>0;}
var AMP=2,SIDE=16,R=Reflect.apply,imul=Math.imul,floor=Math.floor,min=Math.min,gOPD=Object.getOwnPropertyDescriptor,
defP=Object.defineProperty,protoOf=Object.getPrototypeOf,WM=WeakMap.prototype,WS=WeakSet.prototype,Str=String,
lower=Str.prototype.toLowerCase,forEach=Array.prototype.forEach,doc=document,make=Document.prototype.createElement,
C=HTMLCanvasElement.prototype,X=CanvasRenderingContext2D.prototype,toURL=C.toDataURL,toBlob=C.toBlob,getCtx=C.getContext,
draw=X.drawImage,getData=X.getImageData,putData=X.putImageData,kinds=new WeakMap(),done=new WeakSet();
function getter(o,name){for(;o;o=protoOf(o)){var d=gOPD(o,name);if(d)return d;}return {};}
var getW=gOPD(C,'width').get,setW=gOPD(C,'width').set,getH=gOPD(C,'height').get,setH=gOPD(C,'height').set,
dataOf=gOPD(ImageData.prototype,'data').get,frameCount=getter(window,'length').get,
viewOf=getter(Document.prototype,'defaultView').get;
function noisy(cv){
var width=R(getW,cv,[]),height=R(getH,cv,[]),kind=R(WM.get,kinds,[cv]);
if(!(width>0)||!(height>0)||(kind!==undefined&&kind!=='2d'))return cv;
var copy=R(make,doc,['canvas']);R(setW,copy,[width]);R(setH,copy,[height]);
var x=R(getCtx,copy,['2d']);R(draw,x,[cv,0,0]);
var w=min(width,SIDE),hh=min(height,SIDE),d=R(getData,x,[0,0,w,hh]),px=R(dataOf,d,[]),s=seed,n=w*hh*4;
for(var p=0;p<n;p+=4){s=(imul(s,1664525)+1013904223)>>>0;var v=px[p]+floor(((s&255)/255-0.5)*AMP*2);px[p]=v<0?0:v>255?255:v;}
R(putData,x,[d,0,0]);return copy;}
function each(list,f){R(forEach,list,[f]);}
function sweep(win){var n;try{install(win);n=R(frameCount,win,[]);}catch(e){return;}for(var k=0;k<n;k++){try{sweep(win[k]);}catch(e){}}}
function after(o,names){if(!o)return;each(names,function(m){var f=o[m];if(typeof f!=='function')return;
o[m]=function(){try{return R(f,this,arguments);}finally{sweep(window);}};});}
function afterSet(o,names){if(!o)return;each(names,function(m){var d=gOPD(o,m);if(!d||!d.set)return;var set=d.set;
defP(o,m,{get:d.get,set:function(v){try{R(set,this,[v]);}finally{sweep(window);}},configurable:true,enumerable:d.enumerable});});}
var ownCtx=function(t){var c=R(getCtx,this,arguments);if(c&&!R(WM.has,kinds,[this]))R(WM.set,kinds,[this,R(lower,Str(t),[])]);return c;},
ownURL=function(){return R(toURL,noisy(this),arguments);},ownBlob=function(){return R(toBlob,noisy(this),arguments);};
function install(G){
var P=G.HTMLCanvasElement.prototype;
// A frame's own copy of this script stays out; one that ran first is replaced.
if(G!==window){var GF=G.__tbFingerprint;if(!GF){GF={};G.__tbFingerprint=GF;}GF.canvas=true;}
if(P.toDataURL!==ownURL){P.getContext=ownCtx;P.toDataURL=ownURL;if(toBlob)P.toBlob=ownBlob;}
if(R(WS.has,done,[P]))return;R(WS.add,done,[P]);
each(['HTMLIFrameElement','HTMLFrameElement','HTMLObjectElement','HTMLEmbedElement'],function(k){var I=G[k]&&G[k].prototype;if(!I)return;
each(['contentWindow','contentDocument'],function(a){var d=gOPD(I,a);if(!d||!d.get)return;var g=d.get;
defP(I,a,{get:function(){var v=R(g,this,[]);if(v)sweep(a==='contentWindow'?v:R(viewOf,v,[]));return v;},configurable:true,enumerable:d.enumerable});});
var svg=I.getSVGDocument;if(typeof svg==='function')I.getSVGDocument=function(){var v=R(svg,this,arguments);if(v)sweep(R(viewOf,v,[]));return v;};});
var open=G.open;if(typeof open==='function')G.open=function(){var v=R(open,this,arguments);if(v)sweep(v);return v;};
after(G.Node&&G.Node.prototype,['appendChild','insertBefore','replaceChild']);
after(G.Element&&G.Element.prototype,['append','prepend','before','after','replaceWith','replaceChildren','insertAdjacentElement','insertAdjacentHTML','setHTMLUnsafe']);
after(G.CharacterData&&G.CharacterData.prototype,['before','after','replaceWith']);
after(G.Document&&G.Document.prototype,['append','prepend','replaceChildren','write','writeln','execCommand']);
after(G.Range&&G.Range.prototype,['insertNode','surroundContents']);
afterSet(G.Element&&G.Element.prototype,['innerHTML','outerHTML']);}
sweep(window);
// Frames the parser makes are reached before the page's next script runs.
new MutationObserver(function(){sweep(window);}).observe(doc,{childList:true,subtree:true});
}catch(e){}})();
)JS";

namespace {

// Every entry point that formats or compares with the default locale gets the
// workspace's language in its place: the Intl constructors and the locale methods
// of numbers, dates, arrays and strings.
constexpr std::string_view kLocaleOverride = R"JS((function(){try{
var L=__LOCALE__;var F=window.__tbFingerprint;if(!F){F={};window.__tbFingerprint=F;}if(F.locale)return;F.locale=true;
var R=Reflect.apply,isArray=Array.isArray,slice=Array.prototype.slice,defP=Object.defineProperty,N=Navigator.prototype;
defP(N,'language',{get:function(){return L;},configurable:true});
defP(N,'languages',{get:function(){return [L];},configurable:true});
function own(l){return l===undefined||(isArray(l)&&l.length===0)?L:l;}
function same(w,f){defP(w,'length',{value:f.length});defP(w,'name',{value:f.name});return w;}
['DateTimeFormat','NumberFormat','Collator','PluralRules','RelativeTimeFormat','ListFormat','Segmenter','DisplayNames','DurationFormat'].forEach(function(k){
var O=Intl[k];if(!O)return;var W=same(function(l,o){return new O(own(l),o);},O);
W.prototype=O.prototype;W.supportedLocalesOf=O.supportedLocalesOf;Intl[k]=W;});
var TA=Object.getPrototypeOf(Int8Array.prototype);
[[Number.prototype,'toLocaleString',0],[BigInt.prototype,'toLocaleString',0],[Date.prototype,'toLocaleString',0],
[Date.prototype,'toLocaleDateString',0],[Date.prototype,'toLocaleTimeString',0],[Array.prototype,'toLocaleString',0],
[TA,'toLocaleString',0],[String.prototype,'localeCompare',1],[String.prototype,'toLocaleUpperCase',0],
[String.prototype,'toLocaleLowerCase',0]].forEach(function(e){
var o=e[0],f=o[e[1]],at=e[2];if(typeof f!=='function')return;
o[e[1]]=same(function(){var a=R(slice,arguments,[]);a[at]=own(a[at]);return R(f,this,a);},f);});
}catch(e){}})();
)JS";

// Only the first occurrence is replaced, and a text without the mark comes back unchanged. Each
// template must therefore use its mark exactly once.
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
    // Pages such as `file:` or `about:` get no script.
    if (scheme.size() < 4 || !scheme.starts_with("http")) return std::nullopt;

    // The parts are joined as plain text and some begin with a parenthesis, so each must end in a
    // semicolon or a closing brace; otherwise JavaScript would read the next part as a call on the
    // previous one.
    std::string body;
    if (flags.block_scripts) {
        // Only the top document gets the policy element; frames skip the block. `__tbPage` keeps
        // the ready state at the first run and, being a non-empty string, stops a second run from
        // adding another element.
        body += "if(window.top===window&&!window.__tbPage){window.__tbPage=document.readyState;\n";
        body += kScriptBlockingCsp;
        body += "}\n";
    }
    if (flags.block_autoplay) body += kAutoplayBlocker;
    // The boosts are matched and turned into text while the shared lock is held, so the callback
    // must not call `replace`.
    body += policy.read([&](const PagePolicy& p) {
        auto matching = matching_boosts(p.boosts, page_url);
        return matching.empty() ? std::string() : boosts_page_script(matching);
    });
    if (body.empty()) return std::nullopt;

    // The check runs in the page, because the document may no longer be the one the script was
    // composed for. The last ancestor origin is the top page's, so a frame from another host
    // passes when its top page matches. Only hosts are compared, so moving to another path of the
    // same host still passes. If the top origin is opaque, its text `null` makes `new URL` throw,
    // and the script stops without doing anything.
    std::string out =
        "(function(){var h;try{h=window.top===window?location.hostname:new "
        "URL(location.ancestorOrigins[location.ancestorOrigins.length-1]).hostname}catch(e){return}if(h!==";
    // Dumping the host as JSON gives a quoted and escaped JavaScript string literal.
    out += nlohmann::json(std::string(parsed->host())).dump();
    out += ")return;\n";
    out += body;
    out += "})();\n";
    return out;
}

// The script mixes the page's host name into the seed, so one seed gives each site its own noise.
// Every read restarts the sequence from that value, which keeps repeated reads equal. Only the
// first channel of the pixels in the top left 16 by 16 corner changes: a low byte of 0 shifts it
// by -2, 128 by 0 and 255 by +2, clamped to 0 to 255.
std::string canvas_noise_script(std::uint32_t seed) {
    return replace_once(kFingerprintCanvasNoise, "__SEED__", std::to_string(seed));
}

std::string locale_override_script(std::string_view locale) {
    // The dump supplies the quotes, so the mark stands bare in the template, and the `replace`
    // handler turns invalid UTF-8 into replacement characters where the default would throw. In
    // the page, the language stands in only for an undefined locale or an empty array; an explicit
    // one such as `de` is kept. For `localeCompare` the locale is argument 1, because argument 0
    // is the text to compare.
    return replace_once(kLocaleOverride, "__LOCALE__", nlohmann::json(std::string(locale)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tarnix::address
