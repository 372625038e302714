import "./index.css";
import { createRoot } from "react-dom/client";
import { ShellApp } from "./ShellApp";

const root = document.getElementById("root");
if (!root) throw new Error("the page has no element with id root");
createRoot(root).render(<ShellApp />);
