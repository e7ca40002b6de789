#include "core/games/pro_presets.h"

#include <string>

#include "platform/utf8.h"

namespace vorlix::pro_presets {

namespace {

constexpr std::string_view CS2_NAMES[] = { "counter-strike 2" };
constexpr Row CS2[] = {
    { "Усиление контраста игроков", "Вкл.", "vis", "так делают ~70% профи — модели врагов лучше выделяются на фоне" },
    { "Качество теней (общее)", "Высокое", "vis", "тени выдают врагов из-за углов — профи их НЕ выключают" },
    { "Динамические тени", "Все", "vis", "видно тени игроков от источников света" },
    { "Сглаживание", "8x MSAA", "keep", "чёткие края моделей; на современных видеокартах почти бесплатно" },
    { "Детализация моделей и текстур", "Низкая", "fps", "на видимость врагов не влияет" },
    { "Детализация шейдеров", "Низкая", "fps", "меньше визуального шума" },
    { "Детализация частиц", "Низкая", "fps", "меньше дыма и искр в перестрелках" },
    { "Ambient Occlusion", "Выкл.", "fps", "только красота, заметно ест FPS" },
    { "HDR", "Качество", "keep", "выбор большинства профи" },
    { "FSR", "Выкл.", "vis", "апскейл размывает картинку" },
    { "Фильтрация текстур", "Билинейная", "fps", "" },
    { "NVIDIA Reflex", "Вкл.", "fps", "меньше задержка ввода (~60% профи)" },
    { "Разрешение", "1280×960 (4:3) — у ~75% профи", "vis", "модели шире на экране; дело привычки, нативное тоже ок" },
};

constexpr std::string_view APEX_NAMES[] = { "apex legends" };
constexpr Row APEX[] = {
    { "Бюджет потоковых текстур", "Средний", "keep", "баланс картинки и FPS; на мощном ПК можно выше" },
    { "Фильтрация текстур", "Анизотропная 2x", "keep", "почти не влияет на FPS" },
    { "Ambient Occlusion", "Выкл.", "fps", "чистая красота, сильно ест FPS" },
    { "Покрытие и детализация теней солнца", "Низкие", "fps", "не помогают в бою" },
    { "Детализация точечных теней", "Выкл.", "fps", "" },
    { "Объёмное освещение", "Выкл.", "vis", "меньше «дымки» на экране" },
    { "Динамические точечные тени", "Выкл.", "fps", "" },
    { "Детализация моделей", "Низкая", "fps", "можно поднять, если FPS с запасом" },
    { "Детализация эффектов", "Низкая", "vis", "меньше вспышек от способностей" },
    { "Следы попаданий и ragdoll", "Низкие", "fps", "косметика" },
    { "Сглаживание", "Выкл.", "fps", "" },
    { "Адаптивное разрешение", "Выкл. (0)", "vis", "резкие скачки чёткости мешают в бою" },
    { "V-Sync", "Выкл.", "fps", "задержка ввода" },
    { "NVIDIA Reflex", "Вкл. + Boost", "fps", "меньше задержка" },
};

constexpr std::string_view DEADLOCK_NAMES[] = { "deadlock" };
constexpr Row DEADLOCK[] = {
    { "Качество рендера", "100", "vis", "если FPS мало — лучше включить апскейл, чем снижать это" },
    { "Качество теней", "Средние", "vis", "на низких тени выглядят рвано, а тени помогают найти врага" },
    { "Тени дистанционных полей", "Низкие", "fps", "" },
    { "Screen Space AO", "Низкое", "fps", "" },
    { "Туман", "Низкий", "vis", "туман мешает видеть" },
    { "Bloom (постобработка и эффекты)", "Выкл.", "vis", "размывает картинку и ест FPS" },
    { "Площадные источники света", "Выкл.", "fps", "" },
    { "Глубина резкости", "Выкл.", "vis", "лишнее размытие" },
    { "Displacement mapping", "Выкл.", "fps", "" },
    { "Сглаживание", "Выкл. (FXAA, если включён апскейл)", "fps", "" },
    { "V-Sync", "Выкл.", "fps", "задержка ввода" },
    { "Лимит FPS", "Частота монитора или без лимита", "fps", "" },
    { "Уменьшить вспышки", "Вкл.", "vis", "меньше ослепляющих эффектов" },
};

constexpr std::string_view VALORANT_NAMES[] = { "valorant" };
constexpr Row VALORANT[] = {
    { "Качество материалов", "Низкое", "fps", "сильно влияет на FPS, на игру — нет" },
    { "Качество текстур", "Среднее", "keep", "почти не стоит FPS; можно высокое" },
    { "Детализация", "Низкая", "vis", "меньше растительности и лишних деталей на стенах" },
    { "Качество интерфейса", "Среднее", "keep", "" },
    { "Виньетка", "Выкл.", "vis", "затемняет края экрана" },
    { "Сглаживание", "MSAA 2x", "keep", "края легче различать, нагрузка небольшая" },
    { "Анизотропная фильтрация", "4x", "keep", "" },
    { "Улучшение чёткости", "Вкл.", "vis", "чуть больше контраста" },
    { "Экспериментальная резкость", "Вкл.", "vis", "чётче края" },
    { "Bloom и искажения", "Выкл.", "vis", "косметика, мешает видеть" },
    { "Отбрасывание теней", "Выкл.", "fps", "касается только своей модели" },
    { "V-Sync", "Выкл.", "fps", "задержка ввода" },
};

constexpr std::string_view FORTNITE_NAMES[] = { "fortnite" };
constexpr Row FORTNITE[] = {
    { "Режим рендеринга", "Производительность (Performance)", "fps", "убирает тяжёлые эффекты, стабильный FPS и меньше задержка" },
    { "3D-разрешение", "100% (80% при нехватке FPS)", "vis", "" },
    { "Дальность прорисовки", "Ближняя", "keep", "влияет только на рельеф, игроков видно всегда" },
    { "Сетки (Meshes)", "Низкие", "fps", "так у большинства профи" },
    { "Тени", "Выкл.", "fps", "в Fortnite преимущества не дают" },
    { "Сглаживание", "Выкл. (FXAA/TAA при мерцании)", "fps", "" },
    { "Текстуры и эффекты", "Низкие", "fps", "стабильнее FPS в замесах" },
    { "Постобработка", "Низкая", "vis", "высокая размывает дальние планы" },
    { "NVIDIA Reflex", "Вкл. + Boost", "fps", "" },
    { "V-Sync", "Выкл.", "fps", "" },
    { "Лимит FPS", "Без лимита / частота монитора", "fps", "" },
};

constexpr std::string_view PUBG_NAMES[] = { "pubg: battlegrounds", "pubg" };
constexpr Row PUBG[] = {
    { "Масштаб экрана", "100", "vis", "родное разрешение без потери FPS" },
    { "Сглаживание", "Среднее", "vis", "выше — мыльно, ниже — лесенки" },
    { "Постобработка", "Низкая", "vis", "на высокой врагов хуже видно в темноте" },
    { "Тени", "Очень низкие", "vis", "тени игроков всё равно видны, а в домах светлее" },
    { "Текстуры", "Средние", "vis", "легче заметить врага на фоне рельефа" },
    { "Эффекты", "Очень низкие", "vis", "меньше дыма и взрывов" },
    { "Растительность", "Очень низкая", "vis", "трава не прячет врагов" },
    { "Дальность прорисовки", "Низкая", "fps", "преимущества на ультра нет" },
    { "Резкость", "По вкусу", "keep", "почти не стоит FPS" },
    { "Размытие в движении", "Выкл.", "vis", "только мешает" },
    { "V-Sync", "Выкл.", "fps", "задержка ввода" },
};

// ProSettings.net keeps these pages at fixed addresses and updates them as the pros change
// their settings. Each game has its own menu, so the rows above share no common base: a
// setting of the same name sits in another place and carries another reason in each.
constexpr std::string_view GUIDE = "гайд ProSettings.net";
const Preset CATALOGUE[] = {
    { "cs2", { 730, CS2_NAMES }, "сводка настроек 40 профи (составлена редакцией ProSettings.net)",
        "https://prosettings.net/guides/cs2-options/", 1.25, CS2 },
    { "apex", { 1172470, APEX_NAMES }, GUIDE, "https://prosettings.net/guides/apex-legends-options/", 1.6, APEX },
    { "deadlock", { 1422450, DEADLOCK_NAMES }, GUIDE, "https://prosettings.net/guides/deadlock-options/", 1.45, DEADLOCK },
    { "valorant", { std::nullopt, VALORANT_NAMES }, GUIDE, "https://prosettings.net/guides/valorant-options/", 1.5, VALORANT },
    { "fortnite", { std::nullopt, FORTNITE_NAMES }, GUIDE, "https://prosettings.net/guides/fortnite-options/", 1.9, FORTNITE },
    { "pubg", { 578080, PUBG_NAMES }, GUIDE, "https://prosettings.net/guides/pubg-options/", 1.6, PUBG },
};

} // namespace

std::span<const Preset> PRO()
{
    return CATALOGUE;
}

const Preset* find(std::optional<long long> appid, std::optional<std::string_view> name)
{
    std::string lower = name ? utf8::lower(*name) : std::string();
    bool by_id = appid && *appid != 0;
    for (const auto& p : CATALOGUE) {
        if (by_id && p.match.appid == appid)
            return &p;
        for (auto n : p.match.names)
            if (std::string_view(lower).starts_with(n))
                return &p;
    }
    return nullptr;
}

} // namespace vorlix::pro_presets
