import { createRoot } from "react-dom/client";
import { BackendApi, type Api } from "./api";
import { DemoApi, demoOptionsFrom } from "./demo";
import { askEarly } from "./early";
import { todayStart } from "./format";
import { AppRoot } from "./ui/AppRoot";
import "./styles.css";

const options = demoOptionsFrom(window.location.search);
const api: Api = options.demo ? new DemoApi(options) : askEarly(new BackendApi(), todayStart());

createRoot(document.getElementById("root")!).render(<AppRoot api={api} />);
