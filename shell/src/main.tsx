import "./index.css";
import { createRoot } from "react-dom/client";
import { ShellApp, startEarly } from "./ShellApp";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no element with id root");
// The first data is asked for before the first render, so the answer is on its way while the page draws.
startEarly();
createRoot(root).render(<ShellApp />);
