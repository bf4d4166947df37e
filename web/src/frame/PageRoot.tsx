import { useEffect } from "react";
import { keepTabInPage } from "../shared/tabRound";
import { AppFrame } from "./AppFrame";

export function PageRoot() {
  useEffect(keepTabInPage, []);
  return <AppFrame />;
}
