import "./index.css";
import { createRoot } from "react-dom/client";
import { ShellApp } from "./ShellApp";
import { api } from "./shellApi";
import { openStartFeedEarly } from "./store/startFeed";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no element with id root");
// The first data is asked for before the first render, so the answer is on its way while the page draws.
openStartFeedEarly(api());
createRoot(root).render(<ShellApp />);
