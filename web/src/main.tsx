import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
// The shared look first: the frame's and the screens' own rules come after it.
import "./styles/tokens.css";
import "./styles/base.css";
import { PageRoot } from "./frame/PageRoot";
import { startEarlyLoad } from "./frame/useShownWeek";

startEarlyLoad();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <PageRoot />
  </StrictMode>,
);
