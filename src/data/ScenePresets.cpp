#include "data/ScenePrompt.h"

namespace ScenePrompt {

namespace {

// The table as written, in UTF-16 literals; turned into Preset values once.
struct Row {
    const char16_t* id;
    Category category;
    const char16_t* icon;
    const char16_t* name;
    const char16_t* subtitle;
    const char16_t* prompt;
    std::initializer_list<const char16_t*> sampleTerms;
};

QString text(const char16_t* literal) {
    return QString::fromUtf16(literal);
}

// In the order every list of presets keeps. Each sample term is one line of
// the term-list grammar.
// clang-format off
const Row rows[] = {
    {u"ai", Category::tech, u"sparkles.rectangle.stack",
     u"AI 与大模型工程", u"Agent、推理网关、微调量化与评估",
     u"大模型研发与 AI Agent 应用工程讨论，涉及推理引擎与多模型网关、RAG 检索增强、后训练微调（RLHF/GRPO/LoRA）、量化部署、上下文缓存及大模型可观测性与评测工具；开源框架与模型家族名请严格按官方标准大小写拼写还原。",
     {u"LiteLLM <= Light M, Night LM, Lite LLM", u"Langfuse", u"LangGraph", u"LlamaIndex", u"vLLM", u"SGLang", u"DeepSeek", u"Qwen", u"Claude", u"MCP", u"Function Calling", u"KV Cache", u"FlashAttention", u"PagedAttention", u"Speculative Decoding", u"LoRA", u"QLoRA", u"RLHF", u"GRPO", u"DPO", u"MoE", u"FP8", u"AWQ", u"GGUF", u"RAG", u"GraphRAG", u"Rerank", u"Embedding"}},
    {u"cloud_backend", Category::tech, u"server.rack",
     u"云原生与后端架构", u"K8s、微服务治理、分布式存储与可观测",
     u"云原生基础设施与高并发后端架构评审，涉及容器编排、服务网格、RPC 通信、消息队列、分布式数据库、缓存一致性与全链路可观测性（Metrics/Tracing/Logging）；CNCF 生态组件与协议缩写请按标准官方写法纠正。",
     {u"Kubernetes", u"K8s", u"Docker", u"Istio", u"Envoy", u"Cilium", u"eBPF", u"gRPC", u"Protobuf", u"Kafka", u"Pulsar", u"ClickHouse", u"TiDB", u"PostgreSQL", u"Redis", u"Prometheus", u"Grafana", u"OpenTelemetry", u"Argo CD", u"Helm", u"Terraform", u"Service Mesh", u"Sidecar", u"Raft", u"Idempotency", u"Circuit Breaker"}},
    {u"frontend_client", Category::tech, u"macwindow.on.rectangle",
     u"前端、客户端与设计系统", u"Web 全栈、SwiftUI/跨端、渲染与工程化",
     u"现代 Web 前端、macOS/iOS 原生与跨平台客户端技术讨论，涉及组件状态管理、服务端渲染、构建打包工具链、设计系统 Token、性能指标及音视频/图形 Web API；框架与工具名按官方拼写输出。",
     {u"React", u"Next.js", u"TypeScript", u"Vite", u"Tailwind CSS", u"shadcn/ui", u"SwiftUI", u"AppKit", u"Flutter", u"React Native", u"Electron", u"Tauri", u"WebGPU", u"WebRTC", u"WebAssembly", u"SSR", u"RSC", u"Hydration", u"Core Web Vitals", u"LCP", u"Tree Shaking", u"Monorepo", u"Turborepo", u"Figma"}},
    {u"hardware", Category::tech, u"cpu",
     u"芯片、算力集群与数据中心", u"GPU 架构、先进封装、高速互连与液冷配电",
     u"GPU 算力集群、半导体先进封装与超大规模数据中心基础设施讲解，涉及机柜配电、液冷散热、光模块高速互连协议、高带宽显存与芯片微架构代号；硬件产品与工艺名称按厂商官方写法校准。",
     {u"Vera Rubin <= Vera Ruben, 薇拉鲁宾", u"Blackwell", u"GB200", u"NVL72", u"NVLink", u"NVSwitch", u"InfiniBand", u"RoCEv2", u"RDMA", u"CPO", u"PCIe Gen6", u"CXL", u"HBM3e", u"HBM4", u"CoWoS <= CoWoS-L", u"Chiplet", u"UCIe", u"Power Shelf <= Power Shell", u"PDU", u"CDU", u"Liquid Cooling", u"PUE", u"ASIC", u"FPGA", u"RISC-V"}},
    {u"data_infra", Category::tech, u"cylinder.split.1x2",
     u"数据工程、数仓与湖仓一体", u"流批一体、OLAP 引擎、ETL 与数据治理",
     u"大数据平台、实时流计算、湖仓一体架构与商业智能（BI）数仓建模讨论，涉及表格式标准、实时 CDC 同步、OLAP 查询加速、数据血缘治理与特征平台组件。",
     {u"Snowflake", u"Databricks", u"Apache Iceberg", u"Delta Lake", u"Apache Hudi", u"Apache Flink", u"Apache Spark", u"Airflow", u"dbt", u"Trino", u"StarRocks", u"Apache Doris", u"Parquet", u"Debezium", u"CDC", u"ETL", u"ELT", u"Data Lakehouse", u"Data Lineage", u"Feature Store", u"OLAP", u"OLTP", u"Vector DB", u"Materialized View"}},
    {u"security", Category::tech, u"lock.shield",
     u"网络安全、零信任与攻防合规", u"身份鉴权、漏洞响应、云安全与隐私审计",
     u"企业信息安全架构、红蓝对抗演练、应用安全扫描与数据合规审计会议，涉及零信任网络、身份认证协议、威胁情报检测、软件物料清单及国际安全认证标准。",
     {u"Zero Trust", u"SASE", u"SOC 2", u"ISO 27001", u"GDPR", u"SAST", u"DAST", u"IAST", u"SBOM", u"WAF", u"SIEM", u"SOAR", u"EDR", u"XDR", u"CVE", u"CVSS", u"OWASP", u"RBAC", u"ABAC", u"OAuth 2.0", u"OIDC", u"Passkey", u"mTLS", u"KMS"}},
    {u"finance", Category::business, u"chart.line.uptrend.xyaxis",
     u"金融投研、量化与财报电话会", u"Earnings Call、估值模型、宏观与财务指标",
     u"二级市场投研路演、宏观策略分析、量化交易与上市公司财报电话会（Earnings Call），涉及会计准则口径、盈利与现金流指标、估值倍数、业绩指引（Guidance）及华尔街常用英文缩写。",
     {u"EBITDA", u"Non-GAAP", u"GAAP", u"YoY", u"QoQ", u"CAGR", u"CapEx", u"OpEx", u"Free Cash Flow", u"FCF", u"ARR", u"NRR", u"EPS", u"P/E", u"EV/EBITDA", u"DCF", u"WACC", u"ROE", u"ROIC", u"Gross Margin", u"Operating Leverage", u"Guidance", u"Consensus", u"Buyback", u"Sharpe Ratio", u"Alpha"}},
    {u"vc_legal", Category::business, u"signature",
     u"投融资并购、创投与法务尽调", u"Term Sheet、股权架构、尽职调查与协议条款",
     u"一级市场风险投资（VC/PE）、企业并购重组与商业法务条款谈判，涉及投资意向书、财务与法律尽职调查、股权激励池、优先清算权、反稀释保护及跨境架构术语。",
     {u"Term Sheet", u"Due Diligence", u"FDD", u"LDD", u"SPA", u"SHA", u"SAFE", u"Convertible Note", u"Cap Table", u"ESOP", u"VIE", u"Pre-money", u"Post-money", u"Liquidation Preference", u"Anti-Dilution", u"Drag-Along", u"Tag-Along", u"ROFR", u"Vesting", u"Cliff", u"NDA", u"Redline", u"Indemnification", u"Arbitration"}},
    {u"global", Category::business, u"globe.asia.australia",
     u"SaaS 增长运营与跨境出海", u"GTM 策略、获客留存漏斗、PLG 与海外合规",
     u"跨国团队中英混排同步会、SaaS 订阅增长复盘与海外本地化扩张讨论，涉及产品驱动增长（PLG）、获客成本与生命周期价值、订阅留存指标、渠道归因及欧美数据合规法案。",
     {u"GTM", u"PMF", u"PLG", u"SLG", u"CAC", u"LTV", u"Payback Period", u"ARR", u"MRR", u"NRR", u"Churn Rate", u"DAU", u"MAU", u"Retention", u"Cohort", u"A/B Test", u"NPS", u"ARPU", u"ROAS", u"Conversion Funnel", u"Attribution", u"ICP", u"CCPA", u"DMA"}},
    {u"ecommerce_supply", Category::business, u"shippingbox",
     u"电商零售、品牌投放与供应链", u"广告投放 ROI、进销存履约、DTC 与私域",
     u"电商平台运营、品牌效果广告投放与全球供应链履约复盘会议，涉及流量转化漏斗、投放计费指标、仓储物流管理系统、产销协同计划与渠道分销术语。",
     {u"GMV", u"ROI", u"ROAS", u"CPM", u"CPC", u"CTR", u"CVR", u"AOV", u"SKU", u"SPU", u"DTC", u"KOL", u"KOC", u"CRM", u"CDP", u"ERP", u"WMS", u"OMS", u"TMS", u"S&OP", u"MOQ", u"Lead Time", u"Fulfillment"}},
    {u"biomed", Category::frontier, u"cross.case",
     u"生物医药、创新药与临床学术", u"靶点管线、临床分期、药代动力学与终点指标",
     u"创新药研发管线评审、临床试验数据解读（ASCO/ESMO）与医学学术报告，涉及抗体偶联与细胞疗法、免疫检查点靶点、注册申报路径、随机对照试验及生物统计生存终点指标。",
     {u"ADC", u"mRNA", u"CAR-T", u"PD-1", u"PD-L1", u"GLP-1", u"Bispecific", u"CRISPR", u"siRNA", u"IND", u"NDA", u"BLA", u"FDA", u"NMPA", u"Phase I", u"Phase II", u"Phase III", u"RCT", u"PFS", u"OS", u"ORR", u"DCR", u"pCR", u"HR", u"PK/PD", u"AE"}},
    {u"robotics_ad", Category::frontier, u"car.side.front.open",
     u"自动驾驶、具身智能与机器人", u"端到端智驾、VLA 世界模型、仿真与本体控制",
     u"自动驾驶算法研发、具身智能人形机器人与仿真训练技术评审，涉及视觉语言动作模型（VLA）、端到端感知规控、鸟瞰图占用网络、物理仿真迁移（Sim2Real）、灵巧手遥操作与车规总线协议。",
     {u"VLA", u"VLM", u"BEV", u"Occupancy Network", u"End-to-End", u"World Model", u"SLAM", u"LiDAR", u"4D Radar", u"ROS 2", u"Isaac Sim", u"MuJoCo", u"Sim2Real", u"Imitation Learning", u"Diffusion Policy", u"Teleoperation", u"DoF", u"Dexterous Hand", u"Actuator", u"CAN Bus", u"RTOS", u"OTA", u"ODD"}},
    {u"web3", Category::frontier, u"link.circle",
     u"Web3、数字资产与区块链工程", u"Layer2 扩容、DeFi 协议、RWA 与智能合约安全",
     u"区块链底层协议、零知识证明扩容、去中心化金融（DeFi）与现实世界资产代币化（RWA）讨论，涉及虚拟机执行层、链上流动性做市、质押托管安全与智能合约审计术语。",
     {u"DeFi", u"Stablecoin", u"RWA", u"Layer 2", u"ZK-Rollup", u"Optimistic Rollup", u"EVM", u"Solana", u"Smart Contract", u"Solidity", u"MEV", u"AMM", u"DEX", u"Uniswap", u"TVL", u"Staking", u"Restaking", u"MPC", u"Custody", u"Gas Fee", u"Account Abstraction", u"Oracle"}},
    {u"gamedev_media", Category::frontier, u"gamecontroller",
     u"游戏研发、图形引擎与音视频", u"UE5/Unity、实时渲染管线、编解码与低延迟推流",
     u"游戏引擎客户端/服务端研发、3D 实时图形渲染与实时音视频（RTC）流媒体架构讨论，涉及全局光照、着色器管线、帧同步/状态同步网络、新一代视频编解码器与弱网抗抖动策略。",
     {u"Unreal Engine", u"Unity", u"Nanite", u"Lumen", u"Ray Tracing", u"Shader", u"HLSL", u"PBR", u"ECS", u"Tick Rate", u"Netcode", u"Rollback", u"WebRTC", u"HLS", u"DASH", u"AV1", u"HEVC", u"NVENC", u"FFmpeg", u"Jitter Buffer", u"FEC", u"LiveOps"}},
    {u"general", Category::general, u"person.2.wave.2",
     u"通用技术与商业跨部门会议", u"敏捷站会、产品需求评审、项目排期与复盘",
     u"跨团队技术评审、产品需求对齐与日常商业项目管理会议，请准确还原常见英文管理缩写、项目里程碑术语、系统服务指标及跨部门协作高频专有名词。",
     {u"OKR", u"KPI", u"SLA", u"SLO", u"ROI", u"PoC", u"MVP", u"SOP", u"PRD", u"Roadmap", u"Milestone", u"Stakeholder", u"Deliverable", u"Bottleneck", u"Trade-off", u"Postmortem", u"Action Item", u"QBR", u"TCO", u"Backlog", u"Sprint", u"Retrospective"}},
    {u"academic", Category::general, u"graduationcap",
     u"学术科研、论文答辩与公开课", u"实验消融对比、统计学检验、顶会审稿与文献导读",
     u"高校公开课、英文学术讲座、课题组组会与论文审稿答辩，涉及基线对比实验、消融研究、统计显著性检验、泛化误差分析及计算机/自然科学国际顶会与期刊常用术语。",
     {u"SOTA", u"Baseline", u"Ablation Study", u"Benchmark", u"Zero-shot", u"Few-shot", u"Generalization", u"Overfitting", u"p-value", u"Confidence Interval", u"Hypothesis", u"Peer Review", u"Rebuttal", u"Camera-ready", u"arXiv", u"NeurIPS", u"ICLR", u"ICML", u"CVPR", u"ACL", u"Citation", u"Methodology"}},
};
// clang-format on

} // namespace

const QList<Preset>& presets() {
    // Built on first use, once even when two threads ask at the same time.
    static const QList<Preset> table = [] {
        QList<Preset> built;
        for (const Row& row : rows) {
            QStringList terms;
            for (const char16_t* term : row.sampleTerms) {
                terms.append(text(term));
            }
            built.append({text(row.id), row.category, text(row.icon), text(row.name),
                          text(row.subtitle), text(row.prompt), terms});
        }
        return built;
    }();
    return table;
}

} // namespace ScenePrompt
